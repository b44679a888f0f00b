#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VelunorAgent/TargetCapture/target_identity.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorPorts {

// What the core holds in place of an accessibility element: the shell's
// records of one capture. The pending record is fixed when the handle is
// made; captured records are added on the main thread and looked up from
// core threads, so they are kept under the handle's own lock. Nothing is
// ever removed: the records go with the handle when the core releases it.
class DesktopTargetHandle final : public VelunorCore::ForeignTargetHandle {
 public:
  explicit DesktopTargetHandle(std::optional<VelunorAgent::PendingTarget> pending) : pending_(std::move(pending)) {}

  const std::optional<VelunorAgent::PendingTarget>& pending() const noexcept { return pending_; }

  // A second capture under the same id replaces the first.
  void store(const VelunorAgent::CapturedTarget& captured);
  std::optional<VelunorAgent::CapturedTarget> captured(const std::string& id) const;

  // The shell's records behind a core target, when this adapter made it.
  struct Held {
    std::shared_ptr<DesktopTargetHandle> handle;
    VelunorAgent::CapturedTarget captured;
  };
  static std::shared_ptr<DesktopTargetHandle> of(const VelunorCore::TargetIdentity& identity);
  static std::optional<Held> held(const VelunorCore::CapturedTarget& target);

  // A shell target the core has not seen yet (one the insertion chain
  // re-aimed at), handed over under a handle of its own that holds just
  // this target, so that every target port finds it again.
  static VelunorCore::CapturedTarget cross(const VelunorAgent::CapturedTarget& captured);

 private:
  const std::optional<VelunorAgent::PendingTarget> pending_;
  mutable std::mutex lock_;
  std::map<std::string, VelunorAgent::CapturedTarget> captures_;
};

}  // namespace VelunorPorts
