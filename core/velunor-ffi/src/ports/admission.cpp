#include "velunor/ffi/ports/admission.hpp"

#include <utility>

#include "velunor/ffi/ports/target.hpp"

namespace velunor::ffi::ports {

namespace target = session::target;

std::expected<target::PendingTarget, target::TargetCaptureFailure> AdmissionBridge::begin() {
  auto pending = shell_->begin();
  if (!pending) return std::unexpected(capture_failure(pending.error()));
  return std::move(*pending);
}

std::expected<target::CapturedTarget, target::TargetCaptureFailure> AdmissionBridge::complete(target::PendingTarget) {
  auto captured = shell_->complete();
  if (!captured) return std::unexpected(capture_failure(captured.error()));
  return std::move(*captured);
}

std::optional<std::string> AdmissionBridge::application_name(const target::PendingTarget&) {
  return shell_->application_name();
}

std::shared_ptr<session::ports::FocusWatch> AdmissionBridge::watch(target::CapturedTarget,
                                                                   std::shared_ptr<target::FocusChanges>) {
  return std::make_shared<NoWatch>();
}

std::shared_ptr<session::ports::ContextReads> AdmissionBridge::context_reads(const target::CapturedTarget&) {
  return nullptr;
}

std::expected<target::PendingTarget, target::TargetCaptureFailure> Captured::begin() {
  const std::lock_guard lock(mutex_);
  if (!target_) return std::unexpected(target::TargetCaptureFailure::unreadable);
  target::PendingTarget pending = target::PendingTarget::of(*target_);
  pending.shape.secure_hint = target_->facts.secure_hint;
  return pending;
}

std::expected<target::CapturedTarget, target::TargetCaptureFailure> Captured::complete(target::PendingTarget) {
  const std::lock_guard lock(mutex_);
  if (!target_) return std::unexpected(target::TargetCaptureFailure::unreadable);
  target::CapturedTarget taken = std::move(*target_);
  target_.reset();
  return taken;
}

std::shared_ptr<session::ports::FocusWatch> Captured::watch(target::CapturedTarget,
                                                            std::shared_ptr<target::FocusChanges>) {
  return std::make_shared<NoWatch>();
}

std::optional<target::TargetRefusal> admit_target(std::shared_ptr<generated::AdmissionCapture> capture) {
  const target::SecureTargetDetection detection(std::make_shared<AdmissionBridge>(std::move(capture)));
  auto admission = detection.admit();
  if (admission) return std::nullopt;
  return std::move(admission.error());
}

std::expected<target::ClearedTarget, target::TargetRefusal> admitted(target::CapturedTarget captured) {
  const target::SecureTargetDetection detection(std::make_shared<Captured>(std::move(captured)));
  return detection.admit();
}

target::SecureVerdict recheck_target(const target::ElementShape& cleared,
                                     std::shared_ptr<generated::ShapeRecheck> reread) {
  const auto shape = reread->recheck_shape();
  if (!shape) {
    return target::SecureVerdict::unknown(target::UnknownSecureReason::capture_failed(capture_failure(shape.error())));
  }
  // A field that became a password field since it was cleared is never
  // written, whatever else stayed the same.
  if (shape->element.subrole == target::ElementSubrole::secureTextField ||
      shape->secure_hint == target::SecureHint::secureSubrole) {
    return target::SecureVerdict::secure(target::SecureEvidence::secureSubrole);
  }
  if (shape->element == cleared) return target::SecureVerdict::not_secure();
  return target::SecureVerdict::unknown(target::UnknownSecureReason::shape_changed());
}

}  // namespace velunor::ffi::ports
