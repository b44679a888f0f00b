#include "VelunorAgent/Admission/secure_target_detection.hpp"

#include "VelunorAgent/Admission/admission_run.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

const TargetRefusal& unreadableTargetRefusal() {
  static const TargetRefusal refusal{
      VelunorCore::TargetRefusalCause{VelunorCore::TargetRefusalCause::unknown{VelunorCore::UnknownSecureReason{
          VelunorCore::UnknownSecureReason::captureFailed{TargetCaptureFailure::unreadable}}}},
      std::nullopt,
      VelunorCore::ReliabilityTargetCodes{VelunorCore::ReliabilitySupportedApp::other,
                                          VelunorCore::ReliabilityAppClass::other,
                                          VelunorCore::ReliabilityTargetRole::none},
      std::nullopt};
  return refusal;
}

TargetAdmission AccessibilitySecureTargetDetection::admit() {
  const auto run = std::make_shared<AdmissionRun>(capture_, *queue_);
  if (auto refusal = VelunorCore::admitTarget(run)) return {TargetAdmission::refused{std::move(*refusal)}};
  if (!run->captured()) return {TargetAdmission::refused{unreadableTargetRefusal()}};
  return {TargetAdmission::cleared{ClearedTarget{*run->captured(), std::make_shared<ContextLatch>()}}};
}

SecureVerdict AccessibilitySecureTargetDetection::recheck(const ClearedTarget& target) {
  const auto reread = std::make_shared<ShapeReread>(capture_, target.target, *queue_);
  return VelunorCore::recheckTarget(target.target.identity.shape, reread);
}

TargetComparison AccessibilitySecureTargetDetection::compareReadbackIdentity(const ClearedTarget& target) {
  return capture_->compare(target.target);
}

namespace SystemSecureTargetDetection {

std::shared_ptr<SecureTargetDetection> make(std::shared_ptr<FocusedTargetCapture> capture,
                                            VelunorPlatform::MainQueue& queue) {
  return std::make_shared<AccessibilitySecureTargetDetection>(std::move(capture), queue);
}

}  // namespace SystemSecureTargetDetection

}  // namespace VelunorAgent
