#include "VelunorPorts/mac_target_handle.hpp"

#include "VelunorAgent/TargetCapture/core_target_records.hpp"

namespace VelunorPorts {

void MacTargetHandle::store(const VelunorAgent::CapturedTarget& captured) {
  std::lock_guard guard(lock_);
  captures_.insert_or_assign(captured.id, captured);
}

std::optional<VelunorAgent::CapturedTarget> MacTargetHandle::captured(const std::string& id) const {
  std::lock_guard guard(lock_);
  const auto found = captures_.find(id);
  if (found == captures_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<MacTargetHandle> MacTargetHandle::of(const VelunorCore::TargetIdentity& identity) {
  return std::dynamic_pointer_cast<MacTargetHandle>(identity.handle);
}

std::optional<MacTargetHandle::Held> MacTargetHandle::held(const VelunorCore::CapturedTarget& target) {
  auto handle = of(target.identity);
  if (!handle) return std::nullopt;
  auto captured = handle->captured(target.id);
  if (!captured) return std::nullopt;
  return Held{std::move(handle), std::move(*captured)};
}

VelunorCore::CapturedTarget MacTargetHandle::cross(const VelunorAgent::CapturedTarget& captured) {
  auto handle = std::make_shared<MacTargetHandle>(std::nullopt);
  handle->store(captured);
  return VelunorAgent::coreCapturedTarget(captured, std::move(handle));
}

}  // namespace VelunorPorts
