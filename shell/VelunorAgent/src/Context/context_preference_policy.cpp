#include "VelunorAgent/Context/context_preference_policy.hpp"

#include <string>

namespace VelunorAgent::ContextPreferencePolicy {

std::optional<ContextGrant> adopt(const ClearedTarget& target, std::string_view targetId,
                                  VelunorCore::ContextReach reach, std::optional<ContextOmission> omission,
                                  bool needsRefresh) {
  if (targetId != target.target.id) return std::nullopt;
  return ContextGrant{std::string(targetId), reach, omission, needsRefresh};
}

}  // namespace VelunorAgent::ContextPreferencePolicy
