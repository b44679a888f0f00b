#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Context/focused_context_capture.hpp"
#include "VelunorAgent/TargetCapture/focused_target_capture.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The core's focused-target port over the shell's accessibility capture and
// context capture. The core never sees an element: every pending and
// captured target it is given carries a DesktopTargetHandle with the shell's
// records, and a target whose handle holds no record is treated as gone.
// Called on core threads; every capture call runs on the main thread, the
// caller waiting.
class DesktopFocusedTarget final : public VelunorCore::FocusedTarget {
 public:
  DesktopFocusedTarget(std::shared_ptr<VelunorAgent::FocusedTargetCapture> capture,
                       std::shared_ptr<VelunorAgent::FocusedContextCapture> contexts, VelunorPlatform::MainQueue& queue)
      : capture_(std::move(capture)), contexts_(std::move(contexts)), queue_(&queue) {}

  const std::shared_ptr<VelunorAgent::FocusedTargetCapture>& capture() const noexcept { return capture_; }

  std::expected<VelunorCore::PendingTarget, VelunorCore::BoundaryError<VelunorCore::TargetCaptureError>> begin()
      override;
  std::expected<VelunorCore::CapturedTarget, VelunorCore::BoundaryError<VelunorCore::TargetCaptureError>> complete(
      const VelunorCore::PendingTarget& pending) override;
  std::expected<VelunorCore::TargetComparison, VelunorCore::BoundaryError<VelunorCore::PortFailure>> compare(
      const VelunorCore::CapturedTarget& captured) override;
  std::expected<VelunorCore::TargetShape, VelunorCore::BoundaryError<VelunorCore::TargetCaptureError>> recheckShape(
      const VelunorCore::CapturedTarget& captured) override;
  std::optional<std::string> applicationName(const VelunorCore::PendingTarget& pending) override;
  std::expected<std::shared_ptr<VelunorCore::FocusWatch>, VelunorCore::BoundaryError<VelunorCore::PortFailure>> watch(
      const VelunorCore::CapturedTarget& captured, const std::shared_ptr<VelunorCore::FocusChanges>& changes) override;
  std::expected<std::optional<std::shared_ptr<VelunorCore::ContextReads>>,
                VelunorCore::BoundaryError<VelunorCore::PortFailure>>
  contextReads(const VelunorCore::CapturedTarget& captured) override;

 private:
  std::shared_ptr<VelunorAgent::FocusedTargetCapture> capture_;
  std::shared_ptr<VelunorAgent::FocusedContextCapture> contexts_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
