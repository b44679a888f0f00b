#pragma once

#include <optional>
#include <string>

#include "VelunorCore/generated/target_context.hpp"
#include "VelunorCore/generated/target_ports.hpp"

namespace VelunorAgent {

using VelunorCore::ContextOmission;

// What context reading the core allowed for one target with a write.
struct ContextGrant {
  std::string targetId;
  VelunorCore::ContextReach reach = VelunorCore::ContextReach::full;
  std::optional<ContextOmission> omission;
  bool needsRefresh = false;
  friend bool operator==(const ContextGrant&, const ContextGrant&) = default;
};

}  // namespace VelunorAgent
