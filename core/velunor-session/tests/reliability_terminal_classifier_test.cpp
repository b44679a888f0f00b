#include "velunor/session/reliability/terminal_classifier.hpp"

#include <gtest/gtest.h>

#include "reliability_test_support.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/session/reliability/diagnostic_builder.hpp"

namespace velunor::session::reliability {
namespace {

using namespace testing;
using Reason = generated::ReliabilityReason;
using Stage = generated::ReliabilityStage;
using audio::microphone::MicrophoneAuthorization;
using audio::microphone::MicrophoneInputFailure;

DictationTerminal failed(DictationFailure failure) { return {std::move(failure)}; }
DictationTerminal refused(DictationRefusal refusal) { return {std::move(refusal)}; }
DictationTerminal service(generated::SessionFailureCode code) {
  return failed({DictationServiceRefusal{DictationServiceRefusal::Session{code}}});
}
DictationTerminal capture_failed(target::TargetCaptureFailure failure) {
  return refused(
      {target::TargetRefusal{target::TargetRefusalCause::unknown(target::UnknownSecureReason::capture_failed(failure)),
                             std::nullopt,
                             {},
                             std::nullopt}});
}

generated::SessionFailure session_failure(std::string_view json) {
  return generated::SessionFailure::decode(protocol::json::scanner::parse(json).value(), {}, {}).value();
}

TEST(ReliabilityTerminalClassifier, EveryTerminalPhaseHasItsReasonAndStage) {
  using Code = generated::SessionFailureCode;
  struct Case {
    const char* name;
    DictationTerminal terminal;
    std::optional<std::string_view> session_failure;
    Stage reached;
    Reason reason;
    Stage terminal_stage;
  };
  const auto outcome = [](generated::SessionOutcome::Case c) {
    return DictationTerminal{generated::SessionOutcome(c)};
  };
  const std::vector<Case> cases = {
      {"applied without result",
       outcome(generated::SessionOutcome::Applied),
       {},
       Stage::execution,
       Reason::failureInternal,
       Stage::execution},
      {"stale without result",
       outcome(generated::SessionOutcome::Stale),
       {},
       Stage::admission,
       Reason::outcomeStale,
       Stage::execution},
      {"rejected without reason",
       outcome(generated::SessionOutcome::Rejected),
       {},
       Stage::transcription,
       Reason::failureInternal,
       Stage::transcription},
      {"cancelled by sleep",
       {DictationCancel::Sleep},
       {},
       Stage::capture,
       Reason::cancellationSleep,
       Stage::cancellation},
      {"microphone denied",
       refused({DictationRefusal::MicrophoneBlocked{MicrophoneAuthorization::Denied}}),
       {},
       Stage::admission,
       Reason::permissionsMicrophoneDenied,
       Stage::permissions},
      {"blocked yet authorised",
       refused({DictationRefusal::MicrophoneBlocked{MicrophoneAuthorization::Authorized}}),
       {},
       Stage::capture,
       Reason::failureInternal,
       Stage::capture},
      {"no input chosen",
       refused({DictationRefusal::NoInput{MicrophoneInputFailure{MicrophoneInputFailure::NoInputChosen{}}}}),
       {},
       Stage::admission,
       Reason::captureMicrophoneNoInput,
       Stage::capture},
      {"secure field",
       refused({target::TargetRefusal{
           target::TargetRefusalCause::secure(target::SecureEvidence::secureSubrole), std::nullopt, {}, std::nullopt}}),
       {},
       Stage::admission,
       Reason::admissionTargetSecureSecureSubrole,
       Stage::admission},
      {"capture untrusted",
       capture_failed(target::TargetCaptureFailure::untrusted),
       {},
       Stage::admission,
       Reason::permissionsTargetCaptureUntrusted,
       Stage::permissions},
      {"capture by policy",
       capture_failed(target::TargetCaptureFailure::applicationPolicy),
       {},
       Stage::admission,
       Reason::admissionApplicationPolicyUnavailable,
       Stage::admission},
      {"replacement changed",
       refused({ReplacementRefusal::Changed}),
       {},
       Stage::admission,
       Reason::admissionReplacementChanged,
       Stage::admission},
      {"outside practice",
       refused({DictationRefusal::OutsidePractice{}}),
       {},
       Stage::admission,
       Reason::admissionOutsidePractice,
       Stage::admission},
      {"stalled audio",
       failed({DictationMicrophoneFailure{DictationMicrophoneFailure::Stalled{}}}),
       {},
       Stage::transcription,
       Reason::captureAudioStalled,
       Stage::capture},
      {"offline",
       failed({DictationFailure::Offline{}}),
       {},
       Stage::connection,
       Reason::failureOffline,
       Stage::connection},
      {"offline, server shutdown", failed({DictationFailure::Offline{}}),
       R"({"_tag":"SessionCancelled","reason":"serverShutdown"})", Stage::transcription,
       Reason::sessionSessionCancelledServerShutdown, Stage::connection},
      {"offline, client disconnected", failed({DictationFailure::Offline{}}),
       R"({"_tag":"SessionCancelled","reason":"clientDisconnected"})", Stage::transcription,
       Reason::sessionSessionCancelledClientDisconnected, Stage::connection},
      {"offline, client cancelled", failed({DictationFailure::Offline{}}),
       R"({"_tag":"SessionCancelled","reason":"clientCancelled"})", Stage::transcription, Reason::failureOffline,
       Stage::connection},
      {"fair use",
       failed({DictationAccessLimit::fairUse}),
       {},
       Stage::connection,
       Reason::authenticationAccessLimitFairUse,
       Stage::authentication},
      {"outcome unknown",
       failed({DictationFailure::OutcomeUnknown{}}),
       {},
       Stage::execution,
       Reason::failureOutcomeUnknown,
       Stage::connection},
      {"internal after transcription",
       failed({DictationFailure::Internal{}}),
       {},
       Stage::transcription,
       Reason::failureInternal,
       Stage::transcription},
      {"internal at cancellation",
       failed({DictationFailure::Internal{}}),
       {},
       Stage::cancellation,
       Reason::failureInternal,
       Stage::admission},
      {"upgrade refused",
       failed({DictationServiceRefusal{DictationServiceRefusal::Upgrade{426}}}),
       {},
       Stage::connection,
       Reason::authenticationServiceUpgrade,
       Stage::authentication},
      {"incompatible client",
       service(Code::IncompatibleClient),
       {},
       Stage::connection,
       Reason::failureUpdateRequired,
       Stage::connection},
      {"device revoked", service(Code::AuthorizationFailed),
       R"({"_tag":"AuthorizationFailed","reason":"deviceRevoked"})", Stage::connection,
       Reason::sessionAuthorizationFailedDeviceRevoked, Stage::authentication},
      {"not permitted", service(Code::AuthorizationFailed), R"({"_tag":"AuthorizationFailed","reason":"notPermitted"})",
       Stage::connection, Reason::failureNotPermitted, Stage::authentication},
      {"fair use limit", service(Code::AuthorizationFailed),
       R"({"_tag":"AuthorizationFailed","reason":"fairUseLimit"})", Stage::connection,
       Reason::sessionAuthorizationFailedFairUseLimit, Stage::authentication},
      {"authorization without detail",
       service(Code::AuthorizationFailed),
       {},
       Stage::connection,
       Reason::failureInternal,
       Stage::connection},
      {"provider, transformation", service(Code::ProviderFailed),
       R"({"_tag":"ProviderFailed","operation":"transformation","reason":"timeout"})", Stage::transcription,
       Reason::sessionProviderFailed, Stage::transformation},
      {"provider without detail",
       service(Code::ProviderFailed),
       {},
       Stage::transcription,
       Reason::sessionProviderFailed,
       Stage::transcription},
      {"payload, message limit", service(Code::PayloadTooLarge),
       R"({"_tag":"PayloadTooLarge","limit":"message","maxBytes":10})", Stage::transcription,
       Reason::sessionPayloadTooLarge, Stage::connection},
      {"payload without detail",
       service(Code::PayloadTooLarge),
       {},
       Stage::transcription,
       Reason::sessionPayloadTooLarge,
       Stage::capture},
      {"dictation too long",
       service(Code::DictationTooLong),
       {},
       Stage::capture,
       Reason::failureTooLong,
       Stage::capture},
      {"session cancelled",
       service(Code::SessionCancelled),
       {},
       Stage::connection,
       Reason::failureOffline,
       Stage::connection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto end = end_of(1, std::nullopt, c.terminal);
    end.stage_reached = c.reached;
    if (c.session_failure) end.session_failure = session_failure(*c.session_failure);
    const auto judged = ReliabilityTerminalClassifier::classify(end);
    EXPECT_EQ(judged.reason, c.reason);
    EXPECT_EQ(judged.terminal_stage, c.terminal_stage);
  }
}

TEST(ReliabilityTerminalClassifier, PolicyRefusalAndRejectionAndTheServersResult) {
  auto end = end_of(1, 1, {DictationRefusal{DictationRefusal::ApplicationOff{}}});
  end.policy_refusal = PolicyRefusal::denied;
  EXPECT_EQ(ReliabilityTerminalClassifier::classify(end).reason, Reason::admissionApplicationPolicyDenied);

  auto rejected = end_of(2, 1, {generated::SessionOutcome(generated::SessionOutcome::Rejected)});
  rejected.rejection = generated::ActionRejectionReason::emptyTranscript;
  EXPECT_EQ(ReliabilityTerminalClassifier::classify(rejected),
            (ReliabilityTerminalClassification{Stage::transcription, Reason::rejectedEmptyTranscript}));

  auto stale = end_of(3, 1, {generated::SessionOutcome(generated::SessionOutcome::Stale)});
  stale.server_action_result =
      generated::ActionResult(generated::ActionStale::make(action(1), 3, generated::StaleReason::TextChanged).value());
  EXPECT_EQ(ReliabilityTerminalClassifier::classify(stale),
            (ReliabilityTerminalClassification{Stage::execution, Reason::staleTextChanged}));
}

TEST(ReliabilityStages, OnlyProgressStagesAdvance) {
  EXPECT_EQ(ReliabilityStages::reached(Stage::capture, Stage::verification), Stage::verification);
  EXPECT_EQ(ReliabilityStages::reached(Stage::verification, Stage::capture), Stage::verification);
  EXPECT_EQ(ReliabilityStages::reached(Stage::cancellation, Stage::verification), Stage::cancellation);
  EXPECT_EQ(ReliabilityStages::reached(Stage::capture, Stage::cancellation), Stage::capture);
}

TEST(ReliabilityAttemptDiagnosticBuilder, DetailOnlyWhereSomethingWentWrong) {
  using Outcome = generated::ReliabilityOutcomeClass;
  EXPECT_EQ(ReliabilityAttemptDiagnosticBuilder::build(Outcome::verified, nullptr), std::nullopt);
  auto clean = observation_of(1);
  clean.restore = generated::ReliabilityRestore::restored;
  EXPECT_EQ(ReliabilityAttemptDiagnosticBuilder::build(Outcome::verified, &clean), std::nullopt);

  const auto placeholder = ReliabilityAttemptDiagnosticBuilder::build(Outcome::unconfirmed, nullptr);
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->completeness(), generated::ReliabilityDiagnosticCompleteness::unavailable);
  EXPECT_TRUE(placeholder->steps().empty());
  EXPECT_EQ(placeholder->boundary(), std::nullopt);

  // A raced restore calls for detail whatever the outcome; the shell's own
  // diagnostic is taken without its boundary.
  auto raced = observation_of(1);
  raced.restore = generated::ReliabilityRestore::raced;
  const generated::ReliabilityFailureBoundary boundary(std::nullopt,
                                                       generated::ReliabilityTargetFailureBoundary::beginUnreadable);
  raced.diagnostic = generated::ReliabilityAttemptDiagnosticV3::make(
                         generated::ReliabilityDiagnosticCompleteness::complete, NativeText::from_text("4.1.0"), true,
                         std::nullopt, std::nullopt, std::nullopt, {}, boundary)
                         .value();
  const auto own = ReliabilityAttemptDiagnosticBuilder::build(Outcome::verified, &raced);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->completeness(), generated::ReliabilityDiagnosticCompleteness::complete);
  EXPECT_EQ(own->boundary(), std::nullopt);

  // The end's boundary is what the detail carries.
  const generated::ReliabilityFailureBoundary audio(generated::ReliabilityAudioFailureBoundary::framesStopped,
                                                    std::nullopt);
  const auto detail = ReliabilityAttemptDiagnosticBuilder::build_detail(Outcome::verified, &raced, audio);
  ASSERT_TRUE(detail);
  const auto& v3 = std::get<generated::ReliabilityAttemptDiagnosticV3>(detail->value());
  EXPECT_EQ(v3.boundary(), audio);
  EXPECT_EQ(v3.app_version()->text(), "4.1.0");
}

}  // namespace
}  // namespace velunor::session::reliability
