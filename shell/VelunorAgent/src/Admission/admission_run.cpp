#include "VelunorAgent/Admission/admission_run.hpp"

#include <string_view>

#include "VelunorAgent/TargetCapture/core_target_records.hpp"
#include "VelunorCore/target_vocabulary.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

namespace {

using VelunorCore::TargetCaptureError;
using VelunorCore::targetCaptureError;

// The core calls back inside its call on the caller's thread; anywhere else
// is a broken call.
void requireMain(const VelunorPlatform::MainQueue& queue, std::string_view callback) {
  if (!queue.isMain())
    VelunorShellSupport::stopProcess(std::string("an admission callback ran off the main thread: ") +
                                     std::string(callback));
}

}  // namespace

std::expected<VelunorCore::PendingTarget, VelunorCore::BoundaryError<TargetCaptureError>> AdmissionRun::begin() {
  requireMain(*queue_, "begin");
  pending_ = capture_->begin();
  if (!pending_) return std::unexpected(targetCaptureError(pending_.error()));
  return corePendingTarget(*pending_, std::make_shared<AdmittedElement>());
}

std::expected<VelunorCore::CapturedTarget, VelunorCore::BoundaryError<TargetCaptureError>> AdmissionRun::complete() {
  requireMain(*queue_, "complete");
  // After a failed begin the capture is not asked again.
  if (!pending_) {
    captured_ = std::unexpected(pending_.error());
    return std::unexpected(targetCaptureError(pending_.error()));
  }
  captured_ = capture_->complete(*pending_);
  if (!captured_) return std::unexpected(targetCaptureError(captured_.error()));
  return coreCapturedTarget(*captured_, std::make_shared<AdmittedElement>());
}

std::optional<std::string> AdmissionRun::applicationName() {
  requireMain(*queue_, "applicationName");
  if (!pending_) return std::nullopt;
  return capture_->applicationName(*pending_);
}

std::expected<VelunorCore::TargetShape, VelunorCore::BoundaryError<TargetCaptureError>> ShapeReread::recheckShape() {
  requireMain(*queue_, "recheckShape");
  const auto shape = capture_->recheckShape(target_);
  if (!shape) return std::unexpected(targetCaptureError(shape.error()));
  return *shape;
}

}  // namespace VelunorAgent
