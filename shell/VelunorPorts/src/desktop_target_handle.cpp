#include "VelunorPorts/desktop_target_handle.hpp"

#include "VelunorAgent/TargetCapture/core_target_records.hpp"

namespace VelunorPorts {

void DesktopTargetHandle::store(const VelunorAgent::CapturedTarget& captured) {
  std::lock_guard guard(lock_);
  captures_.insert_or_assign(captured.id, captured);
}

std::optional<VelunorAgent::CapturedTarget> DesktopTargetHandle::captured(const std::string& id) const {
  std::lock_guard guard(lock_);
  const auto found = captures_.find(id);
  if (found == captures_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<DesktopTargetHandle> DesktopTargetHandle::of(const VelunorCore::TargetIdentity& identity) {
  return std::dynamic_pointer_cast<DesktopTargetHandle>(identity.handle);
}

std::optional<DesktopTargetHandle::Held> DesktopTargetHandle::held(const VelunorCore::CapturedTarget& target) {
  auto handle = of(target.identity);
  if (!handle) return std::nullopt;
  auto captured = handle->captured(target.id);
  if (!captured) return std::nullopt;
  return Held{std::move(handle), std::move(*captured)};
}

VelunorCore::CapturedTarget DesktopTargetHandle::cross(const VelunorAgent::CapturedTarget& captured) {
  auto handle = std::make_shared<DesktopTargetHandle>(std::nullopt);
  handle->store(captured);
  return VelunorAgent::coreCapturedTarget(captured, std::move(handle));
}

}  // namespace VelunorPorts
