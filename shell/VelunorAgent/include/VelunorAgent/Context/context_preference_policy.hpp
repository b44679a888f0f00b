#pragma once

#include <optional>
#include <string_view>

#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/Context/context_grant.hpp"

namespace VelunorAgent::ContextPreferencePolicy {

// The grant for that target; none when it was issued for another one,
// identifiers compared exactly.
std::optional<ContextGrant> adopt(const ClearedTarget& target, std::string_view targetId,
                                  VelunorCore::ContextReach reach, std::optional<ContextOmission> omission,
                                  bool needsRefresh);

}  // namespace VelunorAgent::ContextPreferencePolicy
