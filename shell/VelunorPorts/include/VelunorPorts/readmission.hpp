#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/TargetCapture/focused_target_capture.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// A capture that was already made, played again: the secure-target
// admission runs once more over the held target instead of over whatever
// has focus now. Everything but the two halves of the capture goes to the
// real capture. Main thread.
class Readmission final : public VelunorAgent::FocusedTargetCapture {
 public:
  Readmission(VelunorAgent::CapturedTarget captured, std::optional<VelunorAgent::PendingTarget> pending,
              std::shared_ptr<VelunorAgent::FocusedTargetCapture> system, VelunorPlatform::MainQueue& queue)
      : captured_(std::move(captured)), pending_(std::move(pending)), system_(std::move(system)), queue_(&queue) {}

  VelunorAgent::TargetCaptureResult<VelunorAgent::PendingTarget> begin() override;
  VelunorAgent::TargetCaptureResult<VelunorAgent::CapturedTarget> complete(
      const VelunorAgent::PendingTarget& pending) override;
  VelunorAgent::TargetComparison compare(const VelunorAgent::CapturedTarget& captured) override;
  VelunorAgent::TargetCaptureResult<VelunorAgent::TargetShape> recheckShape(
      const VelunorAgent::CapturedTarget& captured) override;
  std::optional<std::string> applicationName(const VelunorAgent::PendingTarget& pending) override;
  std::shared_ptr<VelunorAgent::FocusWatch> watch(const VelunorAgent::CapturedTarget& captured,
                                                  VelunorAgent::FocusWatch::Handler handler) override;

 private:
  VelunorAgent::CapturedTarget captured_;
  std::optional<VelunorAgent::PendingTarget> pending_;
  std::shared_ptr<VelunorAgent::FocusedTargetCapture> system_;
  VelunorPlatform::MainQueue* queue_;
};

// Whether the held target would be admitted now. Main thread.
VelunorAgent::TargetAdmission readmit(const VelunorAgent::CapturedTarget& captured,
                                      std::optional<VelunorAgent::PendingTarget> pending,
                                      std::shared_ptr<VelunorAgent::FocusedTargetCapture> system,
                                      VelunorPlatform::MainQueue& queue);

}  // namespace VelunorPorts
