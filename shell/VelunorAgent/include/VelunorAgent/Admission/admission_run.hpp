#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/TargetCapture/focused_target_capture.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent {

// What the core holds in place of an element: nothing. A fresh one crosses
// with every pending and captured target, so the real element never leaves
// the shell.
class AdmittedElement final : public VelunorCore::ForeignTargetHandle {};

// One admission's capture, driven by the core inside the admission call on
// the main thread; it keeps the real readings on the shell's side.
class AdmissionRun final : public VelunorCore::AdmissionCapture {
 public:
  AdmissionRun(std::shared_ptr<FocusedTargetCapture> capture, VelunorPlatform::MainQueue& queue)
      : capture_(std::move(capture)), queue_(&queue) {}

  std::expected<VelunorCore::PendingTarget, VelunorCore::BoundaryError<VelunorCore::TargetCaptureError>> begin()
      override;
  std::expected<VelunorCore::CapturedTarget, VelunorCore::BoundaryError<VelunorCore::TargetCaptureError>> complete()
      override;
  std::optional<std::string> applicationName() override;

  const TargetCaptureResult<PendingTarget>& pending() const noexcept { return pending_; }
  const TargetCaptureResult<CapturedTarget>& captured() const noexcept { return captured_; }

 private:
  std::shared_ptr<FocusedTargetCapture> capture_;
  VelunorPlatform::MainQueue* queue_;
  TargetCaptureResult<PendingTarget> pending_{std::unexpected(TargetCaptureFailure::unreadable)};
  TargetCaptureResult<CapturedTarget> captured_{std::unexpected(TargetCaptureFailure::unreadable)};
};

// The re-read of an admitted element's shape for the core's recheck.
class ShapeReread final : public VelunorCore::ShapeRecheck {
 public:
  ShapeReread(std::shared_ptr<FocusedTargetCapture> capture, CapturedTarget target, VelunorPlatform::MainQueue& queue)
      : capture_(std::move(capture)), target_(std::move(target)), queue_(&queue) {}

  std::expected<VelunorCore::TargetShape, VelunorCore::BoundaryError<VelunorCore::TargetCaptureError>> recheckShape()
      override;

 private:
  std::shared_ptr<FocusedTargetCapture> capture_;
  CapturedTarget target_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorAgent
