#include "velunor/protocol/reliability/reasons.hpp"

#include <array>
#include <cstddef>

namespace velunor::protocol::reliability {

namespace {

using Stage = ReliabilityStage;
using Outcome = ReliabilityOutcomeClass;
using Fault = ReliabilityFaultDomain;
using Reason = ReliabilityReason;

// The lists of terminal stages the reasons share.
constexpr std::array<Stage, 1> kAdmission{Stage(Stage::admission)};
constexpr std::array<Stage, 1> kPermissions{Stage(Stage::permissions)};
constexpr std::array<Stage, 1> kCapture{Stage(Stage::capture)};
constexpr std::array<Stage, 1> kCancellation{Stage(Stage::cancellation)};
constexpr std::array<Stage, 1> kAuthentication{Stage(Stage::authentication)};
constexpr std::array<Stage, 1> kConnection{Stage(Stage::connection)};
constexpr std::array<Stage, 2> kConnectionExecution{Stage(Stage::connection), Stage(Stage::execution)};
// The ten progress stages, in the order an attempt passes them.
constexpr std::array<Stage, 10> kProgress{Stage(Stage::admission),      Stage(Stage::permissions),
                                          Stage(Stage::capture),        Stage(Stage::authentication),
                                          Stage(Stage::connection),     Stage(Stage::transcription),
                                          Stage(Stage::transformation), Stage(Stage::execution),
                                          Stage(Stage::verification),   Stage(Stage::clipboardRestoration)};
constexpr std::array<Stage, 1> kExecution{Stage(Stage::execution)};
constexpr std::array<Stage, 1> kVerification{Stage(Stage::verification)};
constexpr std::array<Stage, 1> kTransformation{Stage(Stage::transformation)};
constexpr std::array<Stage, 2> kTranscriptionTransformation{Stage(Stage::transcription), Stage(Stage::transformation)};
constexpr std::array<Stage, 2> kCaptureConnection{Stage(Stage::capture), Stage(Stage::connection)};
constexpr std::array<Stage, 1> kTranscription{Stage(Stage::transcription)};
constexpr std::array<Stage, 0> kNoStage{};

struct Row {
  Reason::Case reason;
  std::span<const Stage> stages;
  Outcome::Case outcome_class;
  Fault::Case fault_domain;
};

// One row per reason, in the order the reasons are declared.
constexpr std::array<Row, 107> kRows{{
    {Reason::admissionApplicationOff, kAdmission, Outcome::prerequisiteMissing, Fault::none},
    {Reason::admissionOutsidePractice, kAdmission, Outcome::prerequisiteMissing, Fault::none},
    {Reason::admissionReplacementNoSelection, kAdmission, Outcome::prerequisiteMissing, Fault::none},
    {Reason::admissionReplacementUnsupported, kAdmission, Outcome::prerequisiteMissing, Fault::none},
    {Reason::admissionReplacementUnreadable, kAdmission, Outcome::prerequisiteMissing, Fault::none},
    {Reason::admissionReplacementTooLarge, kAdmission, Outcome::prerequisiteMissing, Fault::none},
    {Reason::admissionReplacementChanged, kAdmission, Outcome::targetChanged, Fault::none},
    {Reason::admissionTargetSecureSecureSubrole, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::admissionTargetUnknownSecureEventInput, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::admissionTargetUnknownUnclassifiedRole, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::admissionTargetUnknownWebContentUnverified, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::admissionTargetUnknownTextHidden, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::admissionTargetUnknownShapeChanged, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::permissionsTargetCaptureUntrusted, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::permissionsTargetCaptureNoFocusedApplication, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::permissionsTargetCaptureNoFocusedElement, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::permissionsTargetCaptureUnidentifiedApplication, kPermissions, Outcome::safetyRefusal, Fault::none},
    {Reason::permissionsTargetCaptureUnresponsive, kPermissions, Outcome::unexpectedFailure, Fault::target},
    {Reason::permissionsTargetCaptureAccessibilityDisabled, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::permissionsTargetCaptureElementGone, kPermissions, Outcome::targetChanged, Fault::none},
    {Reason::permissionsTargetCaptureUnreadable, kPermissions, Outcome::unexpectedFailure, Fault::target},
    {Reason::permissionsMicrophoneNotDetermined, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::permissionsMicrophoneDenied, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::permissionsMicrophoneRestricted, kPermissions, Outcome::prerequisiteMissing, Fault::none},
    {Reason::captureMicrophoneNoInput, kCapture, Outcome::prerequisiteMissing, Fault::none},
    {Reason::captureMicrophoneChosenInputMissing, kCapture, Outcome::prerequisiteMissing, Fault::none},
    {Reason::captureMicrophoneInputDisconnected, kCapture, Outcome::unexpectedFailure, Fault::client},
    {Reason::captureMicrophoneInputUnavailable, kCapture, Outcome::unexpectedFailure, Fault::client},
    {Reason::captureMicrophoneCaptureFailed, kCapture, Outcome::unexpectedFailure, Fault::client},
    {Reason::captureAudioUnsupportedFormat, kCapture, Outcome::unexpectedFailure, Fault::client},
    {Reason::captureAudioStalled, kCapture, Outcome::unexpectedFailure, Fault::client},
    {Reason::cancellationUser, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::cancellationHoldCancelled, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::cancellationSignedOut, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::cancellationSleep, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::cancellationSessionResigned, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::cancellationTerminated, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::authenticationServiceUpgrade, kAuthentication, Outcome::unexpectedFailure, Fault::service},
    {Reason::authenticationServiceApi, kAuthentication, Outcome::prerequisiteMissing, Fault::none},
    {Reason::authenticationAccessLimitFairUse, kAuthentication, Outcome::prerequisiteMissing, Fault::none},
    {Reason::failureOffline, kConnection, Outcome::unexpectedFailure, Fault::network},
    {Reason::failureNotPermitted, kAuthentication, Outcome::safetyRefusal, Fault::none},
    {Reason::failureSignedOut, kAuthentication, Outcome::prerequisiteMissing, Fault::none},
    {Reason::failureUpdateRequired, kConnection, Outcome::prerequisiteMissing, Fault::none},
    {Reason::failureTooLong, kCapture, Outcome::prerequisiteMissing, Fault::none},
    {Reason::failureOutcomeUnknown, kConnectionExecution, Outcome::unknown, Fault::none},
    {Reason::failureInternal, kProgress, Outcome::unexpectedFailure, Fault::client},
    {Reason::executionWriteCannotComplete, kExecution, Outcome::unconfirmed, Fault::none},
    {Reason::executionWriteApiDisabled, kExecution, Outcome::prerequisiteMissing, Fault::none},
    {Reason::executionWriteInvalidElement, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::verificationReadbackMatches, kVerification, Outcome::verified, Fault::none},
    {Reason::verificationReadbackDiffers, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::verificationReadbackUnavailableNoContentCheck, kVerification, Outcome::acceptedUnverifiable, Fault::none},
    {Reason::verificationReadbackUnavailableRecheck, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::verificationReadbackUnavailableLengthUnreadable, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::verificationReadbackUnavailableTextUnreadable, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::verificationReadbackUnavailableUnconfirmed, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::executionFallbackNoRoute, kExecution, Outcome::unexpectedFailure, Fault::target},
    {Reason::executionFallbackNewerCopy, kExecution, Outcome::unexpectedFailure, Fault::client},
    {Reason::executionFallbackWriteFailed, kExecution, Outcome::unexpectedFailure, Fault::client},
    {Reason::executionFallbackNoSnapshotOverBudget, kExecution, Outcome::unexpectedFailure, Fault::client},
    {Reason::executionFallbackNoSnapshotUnreadable, kExecution, Outcome::unexpectedFailure, Fault::client},
    {Reason::executionFallbackNoSnapshotChanged, kExecution, Outcome::unexpectedFailure, Fault::client},
    {Reason::admissionApplicationPolicyDenied, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::admissionApplicationPolicyUnavailable, kAdmission, Outcome::unexpectedFailure, Fault::client},
    {Reason::sessionInvalidProtocolMessage, kConnection, Outcome::unexpectedFailure, Fault::client},
    {Reason::sessionInvalidAudio, kCapture, Outcome::unexpectedFailure, Fault::client},
    {Reason::sessionIncompatibleClient, kConnection, Outcome::prerequisiteMissing, Fault::none},
    {Reason::sessionAuthenticationFailed, kAuthentication, Outcome::prerequisiteMissing, Fault::none},
    {Reason::sessionAuthorizationFailedDeviceRevoked, kAuthentication, Outcome::prerequisiteMissing, Fault::none},
    {Reason::sessionAuthorizationFailedAccountDeletionPending, kAuthentication, Outcome::prerequisiteMissing,
     Fault::none},
    {Reason::sessionAuthorizationFailedNotPermitted, kAuthentication, Outcome::safetyRefusal, Fault::none},
    {Reason::sessionAuthorizationFailedFairUseLimit, kAuthentication, Outcome::prerequisiteMissing, Fault::none},
    {Reason::sessionStaleContext, kTransformation, Outcome::targetChanged, Fault::none},
    {Reason::sessionProviderFailed, kTranscriptionTransformation, Outcome::unexpectedFailure, Fault::provider},
    {Reason::sessionPayloadTooLarge, kCaptureConnection, Outcome::unexpectedFailure, Fault::client},
    {Reason::sessionContextTooLarge, kConnection, Outcome::unexpectedFailure, Fault::client},
    {Reason::sessionDictationTooLong, kCapture, Outcome::prerequisiteMissing, Fault::none},
    {Reason::sessionSessionLimitExceeded, kConnection, Outcome::unexpectedFailure, Fault::service},
    {Reason::sessionServerOverloaded, kConnection, Outcome::unexpectedFailure, Fault::service},
    {Reason::sessionSessionCancelledClientCancelled, kCancellation, Outcome::cancelled, Fault::none},
    {Reason::sessionSessionCancelledClientDisconnected, kConnection, Outcome::unexpectedFailure, Fault::network},
    {Reason::sessionSessionCancelledServerShutdown, kConnection, Outcome::unexpectedFailure, Fault::service},
    {Reason::sessionOutcomeUnknown, kConnection, Outcome::unknown, Fault::none},
    {Reason::rejectedOperationMismatch, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::rejectedCapabilityMissing, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::rejectedSecureTarget, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::rejectedPreconditionMissing, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::rejectedActionDisabled, kAdmission, Outcome::safetyRefusal, Fault::none},
    {Reason::rejectedEmptyTranscript, kTranscription, Outcome::noSpeech, Fault::none},
    {Reason::failedUnsupportedAction, kExecution, Outcome::safetyRefusal, Fault::none},
    {Reason::failedCapabilityMissing, kExecution, Outcome::safetyRefusal, Fault::none},
    {Reason::failedSecureTarget, kExecution, Outcome::safetyRefusal, Fault::none},
    {Reason::failedTargetUnavailable, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::failedPermissionDenied, kExecution, Outcome::prerequisiteMissing, Fault::none},
    {Reason::failedExecutionFailed, kExecution, Outcome::unexpectedFailure, Fault::target},
    {Reason::staleTargetChanged, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::staleSelectionChanged, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::staleRevisionChanged, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::staleTextChanged, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::unverifiedNoReadback, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::unverifiedClipboardRestoreFailed, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::unverifiedInterrupted, kVerification, Outcome::unconfirmed, Fault::none},
    {Reason::outcomeApplied, kVerification, Outcome::verified, Fault::none},
    {Reason::outcomeStale, kExecution, Outcome::targetChanged, Fault::none},
    {Reason::interruptionRecoveredAtLaunch, kNoStage, Outcome::unknown, Fault::none},
    {Reason::executionWriteOther, kExecution, Outcome::unconfirmed, Fault::none},
}};

constexpr bool rows_follow_the_declared_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].reason) != i) return false;
  }
  return true;
}
static_assert(rows_follow_the_declared_order(), "one row per reason, in declaration order");
static_assert(kRows.size() == Reason::case_count, "every reason has its row");

const Row& row(Reason reason) noexcept { return kRows[static_cast<std::size_t>(reason.value())]; }

}  // namespace

std::string_view as_str(ReliabilityReason reason) noexcept { return reason.literal(); }

std::span<const ReliabilityStage> terminal_stages(ReliabilityReason reason) noexcept { return row(reason).stages; }

ReasonDecision decision(ReliabilityReason reason) noexcept {
  const Row& found = row(reason);
  return {ReliabilityOutcomeClass(found.outcome_class), ReliabilityFaultDomain(found.fault_domain)};
}

}  // namespace velunor::protocol::reliability
