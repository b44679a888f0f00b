#include "velunor/session/reliability/terminal_classifier.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "velunor/protocol/reliability/reasons.hpp"

#include "velunor/protocol/cases.hpp"

namespace velunor::session::reliability {

namespace generated = protocol::generated;
using Reason = generated::ReliabilityReason;
using Stage = generated::ReliabilityStage;

namespace {

Reason authorization(audio::microphone::MicrophoneAuthorization status) noexcept {
  using audio::microphone::MicrophoneAuthorization;
  switch (status) {
    case MicrophoneAuthorization::NotDetermined:
      return Reason::permissionsMicrophoneNotDetermined;
    case MicrophoneAuthorization::Denied:
      return Reason::permissionsMicrophoneDenied;
    case MicrophoneAuthorization::Restricted:
      return Reason::permissionsMicrophoneRestricted;
    case MicrophoneAuthorization::Authorized:
      break;
  }
  // A blocked microphone that is authorised contradicts itself.
  return Reason::failureInternal;
}

Reason input_failure(const audio::microphone::MicrophoneInputFailure& failure) noexcept {
  using Failure = audio::microphone::MicrophoneInputFailure;
  return std::visit(
      protocol::Cases{
          [](const Failure::NotAuthorized& f) { return authorization(f.status); },
          [](const Failure::NoInputChosen&) { return Reason(Reason::captureMicrophoneNoInput); },
          [](const Failure::ChosenInputMissing&) { return Reason(Reason::captureMicrophoneChosenInputMissing); },
          [](const Failure::InputDisconnected&) { return Reason(Reason::captureMicrophoneInputDisconnected); },
          [](const Failure::InputUnavailable&) { return Reason(Reason::captureMicrophoneInputUnavailable); },
          [](const Failure::CaptureFailed&) { return Reason(Reason::captureMicrophoneCaptureFailed); },
      },
      failure.value);
}

Reason capture_failure(target::TargetCaptureFailure failure) noexcept {
  using target::TargetCaptureFailure;
  switch (failure) {
    case TargetCaptureFailure::untrusted:
      return Reason::permissionsTargetCaptureUntrusted;
    case TargetCaptureFailure::noFocusedApplication:
      return Reason::permissionsTargetCaptureNoFocusedApplication;
    case TargetCaptureFailure::noFocusedElement:
      return Reason::permissionsTargetCaptureNoFocusedElement;
    case TargetCaptureFailure::unidentifiedApplication:
      return Reason::permissionsTargetCaptureUnidentifiedApplication;
    case TargetCaptureFailure::unresponsive:
      return Reason::permissionsTargetCaptureUnresponsive;
    case TargetCaptureFailure::accessibilityDisabled:
      return Reason::permissionsTargetCaptureAccessibilityDisabled;
    case TargetCaptureFailure::elementGone:
      return Reason::permissionsTargetCaptureElementGone;
    case TargetCaptureFailure::unreadable:
      return Reason::permissionsTargetCaptureUnreadable;
    case TargetCaptureFailure::applicationPolicy:
      break;
  }
  return Reason::admissionApplicationPolicyUnavailable;
}

Reason target_refusal(const target::TargetRefusal& refusal) noexcept {
  return std::visit(
      protocol::Cases{
          [](target::SecureEvidence) { return Reason(Reason::admissionTargetSecureSecureSubrole); },
          [](const target::UnknownSecureReason& reason) {
            using Kind = target::UnknownSecureReason::Kind;
            switch (reason.kind()) {
              case Kind::captureFailed:
                return capture_failure(reason.capture_failure().value_or(target::TargetCaptureFailure::unreadable));
              case Kind::secureEventInput:
                return Reason(Reason::admissionTargetUnknownSecureEventInput);
              case Kind::unclassifiedRole:
                return Reason(Reason::admissionTargetUnknownUnclassifiedRole);
              case Kind::webContentUnverified:
                return Reason(Reason::admissionTargetUnknownWebContentUnverified);
              case Kind::textHidden:
                return Reason(Reason::admissionTargetUnknownTextHidden);
              case Kind::shapeChanged:
                break;
            }
            return Reason(Reason::admissionTargetUnknownShapeChanged);
          },
      },
      refusal.cause.value);
}

Reason replacement(ReplacementRefusal refusal) noexcept {
  switch (refusal) {
    case ReplacementRefusal::NoSelection:
      return Reason::admissionReplacementNoSelection;
    case ReplacementRefusal::Unsupported:
      return Reason::admissionReplacementUnsupported;
    case ReplacementRefusal::Unreadable:
      return Reason::admissionReplacementUnreadable;
    case ReplacementRefusal::TooLarge:
      return Reason::admissionReplacementTooLarge;
    case ReplacementRefusal::Changed:
      break;
  }
  return Reason::admissionReplacementChanged;
}

Reason cancel(DictationCancel cancel) noexcept {
  switch (cancel) {
    case DictationCancel::User:
      return Reason::cancellationUser;
    case DictationCancel::HoldCancelled:
      return Reason::cancellationHoldCancelled;
    case DictationCancel::SignedOut:
      return Reason::cancellationSignedOut;
    case DictationCancel::Sleep:
      return Reason::cancellationSleep;
    case DictationCancel::SessionResigned:
      return Reason::cancellationSessionResigned;
    case DictationCancel::Terminated:
      break;
  }
  return Reason::cancellationTerminated;
}

Reason rejection(generated::ActionRejectionReason reason) noexcept {
  switch (reason.value()) {
    case generated::ActionRejectionReason::operationMismatch:
      return Reason::rejectedOperationMismatch;
    case generated::ActionRejectionReason::capabilityMissing:
      return Reason::rejectedCapabilityMissing;
    case generated::ActionRejectionReason::secureTarget:
      return Reason::rejectedSecureTarget;
    case generated::ActionRejectionReason::preconditionMissing:
      return Reason::rejectedPreconditionMissing;
    case generated::ActionRejectionReason::actionDisabled:
      return Reason::rejectedActionDisabled;
    case generated::ActionRejectionReason::emptyTranscript:
      break;
  }
  return Reason::rejectedEmptyTranscript;
}

// The detail of the session's closing failure, when it is of the kind named.
template <class Detail>
const Detail* detail_of(const std::optional<generated::SessionFailure>& failure) noexcept {
  return failure ? std::get_if<Detail>(&failure->value()) : nullptr;
}

ReliabilityTerminalClassifier::Judged session_code(generated::SessionFailureCode code,
                                                   const std::optional<generated::SessionFailure>& detail) {
  using Code = generated::SessionFailureCode;
  using Judged = ReliabilityTerminalClassifier::Judged;
  switch (code.value()) {
    case Code::InvalidProtocolMessage:
      return {Reason::sessionInvalidProtocolMessage, std::nullopt};
    case Code::InvalidAudio:
      return {Reason::sessionInvalidAudio, std::nullopt};
    case Code::IncompatibleClient:
      return {Reason::failureUpdateRequired, std::nullopt};
    case Code::AuthenticationFailed:
      return {Reason::sessionAuthenticationFailed, std::nullopt};
    case Code::AuthorizationFailed: {
      const auto* failed = detail_of<generated::AuthorizationFailed>(detail);
      if (failed == nullptr) return {Reason::failureInternal, std::nullopt};
      switch (failed->reason().value()) {
        case generated::AuthorizationFailedReason::deviceRevoked:
          return {Reason::sessionAuthorizationFailedDeviceRevoked, std::nullopt};
        case generated::AuthorizationFailedReason::accountDeletionPending:
          return {Reason::sessionAuthorizationFailedAccountDeletionPending, std::nullopt};
        case generated::AuthorizationFailedReason::notPermitted:
          return {Reason::failureNotPermitted, std::nullopt};
        case generated::AuthorizationFailedReason::fairUseLimit:
          break;
      }
      return {Reason::sessionAuthorizationFailedFairUseLimit, std::nullopt};
    }
    case Code::StaleContext:
      return {Reason::sessionStaleContext, std::nullopt};
    case Code::ProviderFailed: {
      const auto* failed = detail_of<generated::ProviderFailed>(detail);
      const bool transformation =
          failed != nullptr && failed->operation().value() == generated::ProviderFailedOperation::transformation;
      return {Reason::sessionProviderFailed, transformation ? Stage::transformation : Stage::transcription};
    }
    case Code::PayloadTooLarge: {
      const auto* failed = detail_of<generated::PayloadTooLarge>(detail);
      const bool message = failed != nullptr && failed->limit().value() == generated::PayloadTooLargeLimit::message;
      return {Reason::sessionPayloadTooLarge, message ? Stage::connection : Stage::capture};
    }
    case Code::ContextTooLarge:
      return {Reason::sessionContextTooLarge, std::nullopt};
    case Code::DictationTooLong:
      return {Reason::failureTooLong, std::nullopt};
    case Code::SessionLimitExceeded:
      return {Reason::sessionSessionLimitExceeded, std::nullopt};
    case Code::ServerOverloaded:
      return {Reason::sessionServerOverloaded, std::nullopt};
    case Code::SessionCancelled:
      return {Reason::failureOffline, std::nullopt};
    case Code::OutcomeUnknown:
      break;
  }
  return Judged{Reason::failureOutcomeUnknown, Stage::connection};
}

}  // namespace

bool ReliabilityStages::is_progress(Stage stage) noexcept { return stage.value() <= Stage::clipboardRestoration; }

Stage ReliabilityStages::reached(Stage first, Stage second) noexcept {
  if (is_progress(first) && is_progress(second) && first.value() < second.value()) return second;
  return first;
}

Stage ReliabilityTerminalClassifier::terminal_stage(Reason reason, std::optional<Stage> named, Stage reached) {
  const auto stages = protocol::reliability::terminal_stages(reason);
  const auto allowed = [&](Stage stage) { return std::ranges::find(stages, stage) != stages.end(); };
  if (reason == Reason::failureInternal) return allowed(reached) ? reached : Stage(Stage::admission);
  if (named && allowed(*named)) return *named;
  return stages.empty() ? Stage(Stage::admission) : stages.front();
}

Reason ReliabilityTerminalClassifier::result(const generated::ActionResult& result) {
  return std::visit(protocol::Cases{
                        [](const generated::ActionApplied&) { return Reason(Reason::outcomeApplied); },
                        [](const generated::ActionFailed& failed) {
                          switch (failed.error().value()) {
                            case generated::ActionFailureReason::unsupportedAction:
                              return Reason(Reason::failedUnsupportedAction);
                            case generated::ActionFailureReason::capabilityMissing:
                              return Reason(Reason::failedCapabilityMissing);
                            case generated::ActionFailureReason::secureTarget:
                              return Reason(Reason::failedSecureTarget);
                            case generated::ActionFailureReason::targetUnavailable:
                              return Reason(Reason::failedTargetUnavailable);
                            case generated::ActionFailureReason::permissionDenied:
                              return Reason(Reason::failedPermissionDenied);
                            case generated::ActionFailureReason::executionFailed:
                              break;
                          }
                          return Reason(Reason::failedExecutionFailed);
                        },
                        [](const generated::ActionUnverified& unverified) {
                          switch (unverified.error().value()) {
                            case generated::UnverifiedReason::NoReadback:
                              return Reason(Reason::unverifiedNoReadback);
                            case generated::UnverifiedReason::ClipboardRestoreFailed:
                              return Reason(Reason::unverifiedClipboardRestoreFailed);
                            case generated::UnverifiedReason::Interrupted:
                              break;
                          }
                          return Reason(Reason::unverifiedInterrupted);
                        },
                        [](const generated::ActionStale& stale) {
                          switch (stale.error().value()) {
                            case generated::StaleReason::TargetChanged:
                              return Reason(Reason::staleTargetChanged);
                            case generated::StaleReason::SelectionChanged:
                              return Reason(Reason::staleSelectionChanged);
                            case generated::StaleReason::RevisionChanged:
                              return Reason(Reason::staleRevisionChanged);
                            case generated::StaleReason::TextChanged:
                              break;
                          }
                          return Reason(Reason::staleTextChanged);
                        },
                    },
                    result.value());
}

Reason ReliabilityTerminalClassifier::refusal(const DictationRefusal& refusal) {
  return std::visit(
      protocol::Cases{
          [](const DictationRefusal::MicrophoneBlocked& blocked) { return authorization(blocked.status); },
          [](const DictationRefusal::NoInput& none) { return input_failure(none.failure); },
          [](const target::TargetRefusal& target) { return target_refusal(target); },
          [](const DictationRefusal::ApplicationOff&) { return Reason(Reason::admissionApplicationOff); },
          [](const DictationRefusal::OutsidePractice&) { return Reason(Reason::admissionOutsidePractice); },
          [](ReplacementRefusal refused) { return replacement(refused); },
      },
      refusal.value);
}

ReliabilityTerminalClassifier::Judged ReliabilityTerminalClassifier::failure(
    const DictationFailure& failure, const std::optional<generated::SessionFailure>& session_failure) {
  return std::visit(protocol::Cases{
                        [&](const DictationFailure::Offline&) -> Judged {
                          if (const auto* cancelled = detail_of<generated::SessionCancelled>(session_failure)) {
                            switch (cancelled->reason().value()) {
                              case generated::SessionCancelledReason::clientDisconnected:
                                return {Reason::sessionSessionCancelledClientDisconnected, std::nullopt};
                              case generated::SessionCancelledReason::serverShutdown:
                                return {Reason::sessionSessionCancelledServerShutdown, std::nullopt};
                              case generated::SessionCancelledReason::clientCancelled:
                                break;
                            }
                          }
                          return {Reason::failureOffline, std::nullopt};
                        },
                        [](const DictationMicrophoneFailure& microphone) -> Judged {
                          return std::visit(protocol::Cases{
                                                [](const DictationMicrophoneFailure::Input& input) -> Judged {
                                                  return {input_failure(input.failure), std::nullopt};
                                                },
                                                [](const DictationMicrophoneFailure::UnsupportedFormat&) -> Judged {
                                                  return {Reason::captureAudioUnsupportedFormat, std::nullopt};
                                                },
                                                [](const DictationMicrophoneFailure::Stalled&) -> Judged {
                                                  return {Reason::captureAudioStalled, std::nullopt};
                                                },
                                            },
                                            microphone.value);
                        },
                        [](const DictationFailure::NotPermitted&) -> Judged {
                          return {Reason::failureNotPermitted, std::nullopt};
                        },
                        [](const DictationFailure::SignedOut&) -> Judged {
                          return {Reason::failureSignedOut, std::nullopt};
                        },
                        [](const DictationFailure::UpdateRequired&) -> Judged {
                          return {Reason::failureUpdateRequired, std::nullopt};
                        },
                        [](const DictationFailure::TooLong&) -> Judged {
                          return {Reason::failureTooLong, std::nullopt};
                        },
                        [&](const DictationServiceRefusal& service) -> Judged {
                          return std::visit(protocol::Cases{
                                                [&](const DictationServiceRefusal::Session& session) {
                                                  return session_code(session.code, session_failure);
                                                },
                                                [](const DictationServiceRefusal::Upgrade&) -> Judged {
                                                  return {Reason::authenticationServiceUpgrade, std::nullopt};
                                                },
                                                [](const DictationServiceRefusal::Api&) -> Judged {
                                                  return {Reason::authenticationServiceApi, std::nullopt};
                                                },
                                            },
                                            service.value);
                        },
                        // The service stopped the user for now (fair use).
                        [](DictationAccessLimit) -> Judged {
                          return {Reason::authenticationAccessLimitFairUse, std::nullopt};
                        },
                        [](const DictationFailure::OutcomeUnknown&) -> Judged {
                          return {Reason::failureOutcomeUnknown, Stage::connection};
                        },
                        [](const DictationFailure::Internal&) -> Judged {
                          return {Reason::failureInternal, std::nullopt};
                        },
                    },
                    failure.value);
}

ReliabilityTerminalClassification ReliabilityTerminalClassifier::classify(const DictationAttemptEnd& end) {
  const Judged judged = std::visit(
      protocol::Cases{
          [&](const DictationRefusal& refused) -> Judged {
            if (end.policy_refusal) {
              return {*end.policy_refusal == PolicyRefusal::denied ? Reason::admissionApplicationPolicyDenied
                                                                   : Reason::admissionApplicationPolicyUnavailable,
                      std::nullopt};
            }
            return {refusal(refused), std::nullopt};
          },
          [&](const generated::SessionOutcome& outcome) -> Judged {
            if (outcome == generated::SessionOutcome::Rejected) {
              return {end.rejection ? rejection(*end.rejection) : Reason(Reason::failureInternal), std::nullopt};
            }
            if (end.server_action_result) return {result(*end.server_action_result), std::nullopt};
            return {outcome == generated::SessionOutcome::Stale ? Reason::outcomeStale : Reason::failureInternal,
                    std::nullopt};
          },
          [](DictationCancel cancelled) -> Judged {
            return {cancel(cancelled), std::nullopt};
          },
          [&](const DictationFailure& failed) { return failure(failed, end.session_failure); },
      },
      end.terminal.value);
  return {terminal_stage(judged.reason, judged.stage, end.stage_reached), judged.reason};
}

}  // namespace velunor::session::reliability
