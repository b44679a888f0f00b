#include "VelunorPorts/readmission.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::TargetCaptureFailure;

VelunorAgent::TargetCaptureResult<VelunorAgent::PendingTarget> Readmission::begin() {
  assertMain(*queue_);
  if (!pending_) return std::unexpected(TargetCaptureFailure::unreadable);
  return *pending_;
}

VelunorAgent::TargetCaptureResult<VelunorAgent::CapturedTarget> Readmission::complete(
    const VelunorAgent::PendingTarget&) {
  return captured_;
}

VelunorAgent::TargetComparison Readmission::compare(const VelunorAgent::CapturedTarget& captured) {
  return system_->compare(captured);
}

VelunorAgent::TargetCaptureResult<VelunorAgent::TargetShape> Readmission::recheckShape(
    const VelunorAgent::CapturedTarget& captured) {
  return system_->recheckShape(captured);
}

std::optional<std::string> Readmission::applicationName(const VelunorAgent::PendingTarget& pending) {
  return system_->applicationName(pending);
}

std::shared_ptr<VelunorAgent::FocusWatch> Readmission::watch(const VelunorAgent::CapturedTarget& captured,
                                                             VelunorAgent::FocusWatch::Handler handler) {
  return system_->watch(captured, std::move(handler));
}

VelunorAgent::TargetAdmission readmit(const VelunorAgent::CapturedTarget& captured,
                                      std::optional<VelunorAgent::PendingTarget> pending,
                                      std::shared_ptr<VelunorAgent::FocusedTargetCapture> system,
                                      VelunorPlatform::MainQueue& queue) {
  assertMain(queue);
  auto replay = std::make_shared<Readmission>(captured, std::move(pending), std::move(system), queue);
  return VelunorAgent::SystemSecureTargetDetection::make(std::move(replay), queue)->admit();
}

}  // namespace VelunorPorts
