#include "velunor/ffi/ports/revalidation.hpp"

#include <variant>

namespace velunor::ffi::ports {

namespace target = session::target;
using target::RevalidationRefusal;

target::RevalidationVerdict revalidate(const target::RevalidationSnapshot& snapshot,
                                       const protocol::generated::DictationAction& action,
                                       const target::LiveTarget& live) {
  return target::revalidate(snapshot, action, live);
}

std::optional<RevalidationRefusal> revalidation_recheck_refusal(const target::SecureVerdict& verdict) {
  // A field that became a password field since capture is refused: nothing is ever written into one.
  if (std::holds_alternative<target::SecureEvidence>(verdict.value)) return RevalidationRefusal::secure;
  const auto* unknown = std::get_if<target::UnknownSecureReason>(&verdict.value);
  if (unknown == nullptr) return std::nullopt;
  switch (unknown->kind()) {
    case target::UnknownSecureReason::Kind::captureFailed:
      switch (*unknown->capture_failure()) {
        case target::TargetCaptureFailure::untrusted:
        case target::TargetCaptureFailure::accessibilityDisabled:
          return RevalidationRefusal::untrusted;
        case target::TargetCaptureFailure::elementGone:
          return RevalidationRefusal::targetGone;
        case target::TargetCaptureFailure::noFocusedApplication:
        case target::TargetCaptureFailure::noFocusedElement:
        case target::TargetCaptureFailure::unidentifiedApplication:
        case target::TargetCaptureFailure::unresponsive:
        case target::TargetCaptureFailure::unreadable:
        case target::TargetCaptureFailure::applicationPolicy:
          return RevalidationRefusal::unresponsive;
      }
      return RevalidationRefusal::unresponsive;
    case target::UnknownSecureReason::Kind::shapeChanged:
      return RevalidationRefusal::focusChanged;
    case target::UnknownSecureReason::Kind::secureEventInput:
    case target::UnknownSecureReason::Kind::unclassifiedRole:
    case target::UnknownSecureReason::Kind::webContentUnverified:
    case target::UnknownSecureReason::Kind::textHidden:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velunor::ffi::ports
