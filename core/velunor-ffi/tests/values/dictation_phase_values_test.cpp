// The dictation's phase, refusals, failures and reports as the core writes
// and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/dictation_phase_cases.hpp"
#include "velunor/ffi/generated/dictation_phase_converters.hpp"

namespace velunor::ffi {
namespace {

using protocol::generated::ReliabilityAppClass;
using protocol::generated::ReliabilitySupportedApp;
using protocol::generated::ReliabilityTargetRole;
using session::DictationAttemptId;
using session::DictationFailure;
using session::DictationPhase;
using session::DictationRefusal;
using session::DictationServiceRefusal;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;

namespace phase_cases = value_cases::dictation_phase;
const Bytes& attempt7 = phase_cases::attempt7;

DictationPhase failed_with(DictationFailure failure) {
  return DictationPhase{DictationPhase::Failed{DictationAttemptId{7}, std::move(failure)}};
}

TEST(DictationPhaseValues, PhasesAsTheirBytes) {
  expect_golden(DictationPhase{DictationPhase::Idle{false}}, phase_cases::idle);
  expect_golden(DictationPhase{DictationPhase::Listening{DictationAttemptId{7}, u"hi"}}, phase_cases::listening_hi);
  expect_golden(DictationPhase{DictationPhase::Listening{DictationAttemptId{7}, std::nullopt}}, phase_cases::listening);
  expect_golden(DictationPhase{DictationPhase::Previewing{DictationAttemptId{7}, u"é"}},
                phase_cases::previewing_e_acute);
  expect_golden(DictationPhase{DictationPhase::Executing{DictationAttemptId{7}}}, phase_cases::executing);
  expect_golden(
      DictationPhase{DictationPhase::Completed{DictationAttemptId{7}, protocol::generated::SessionOutcome::Stale}},
      phase_cases::completed_stale);
  expect_golden(DictationPhase{DictationPhase::Cancelled{DictationAttemptId{7}, session::DictationCancel::Sleep}},
                phase_cases::cancelled_sleep);
  expect_golden(failed_with(DictationFailure{DictationFailure::Offline{}}), phase_cases::failed_offline);
  expect_golden(failed_with(DictationFailure{session::DictationAccessLimit::fairUse}), phase_cases::failed_fair_use);
  expect_golden(
      failed_with(DictationFailure{session::DictationMicrophoneFailure{session::DictationMicrophoneFailure::Input{
          audio::microphone::MicrophoneInputFailure{audio::microphone::MicrophoneInputFailure::CaptureFailed{-1}}}}}),
      phase_cases::failed_capture);
}

TEST(DictationPhaseValues, ServiceRefusalsAndAttemptId) {
  expect_golden(DictationServiceRefusal{DictationServiceRefusal::Upgrade{426}}, phase_cases::service_upgrade_426);
  expect_golden(DictationServiceRefusal{DictationServiceRefusal::Session{
                    protocol::generated::SessionFailureCode::OutcomeUnknown}},
                phase_cases::service_session_outcome_unknown);
  expect_golden(DictationServiceRefusal{DictationServiceRefusal::Api{protocol::errors::ApiErrorCode::ServerOverloaded}},
                phase_cases::service_api_overloaded);
  expect_golden(DictationAttemptId{7}, phase_cases::attempt7);
  expect_golden(session::DictationAccessLimit::fairUse, phase_cases::access_fair_use);
}

session::target::TargetRefusal target_refusal() {
  session::target::TargetRefusal refusal{
      session::target::TargetRefusalCause::unknown(
          session::target::UnknownSecureReason::capture_failed(session::target::TargetCaptureFailure::unreadable)),
      "Notes",
      {ReliabilitySupportedApp::notes, ReliabilityAppClass::document, ReliabilityTargetRole::none},
      protocol::generated::ReliabilityTargetFailureBoundary::unknown};
  return refusal;
}

TEST(DictationPhaseValues, RefusalsCarryTheirWholeRecords) {
  const Bytes& target = phase_cases::target_refusal;
  const auto refusal = target_refusal();
  EXPECT_EQ(lowered(refusal), target);
  const auto back = lift<session::target::TargetRefusal>(target);
  ASSERT_TRUE(back) << back.error().display();
  // The record's equality leaves out the codes; they are compared here.
  EXPECT_EQ(*back, refusal);
  EXPECT_EQ(back->reliability_target.supported_app, ReliabilitySupportedApp::notes);
  EXPECT_EQ(back->reliability_target.target_role, ReliabilityTargetRole::none);
  EXPECT_EQ(back->boundary, refusal.boundary);

  expect_golden(DictationRefusal{refusal}, phase_cases::refusal_target);
  expect_golden(
      DictationRefusal{DictationRefusal::MicrophoneBlocked{audio::microphone::MicrophoneAuthorization::Denied}},
      phase_cases::refusal_microphone_denied);
  expect_golden(DictationRefusal{session::ReplacementRefusal::Changed}, phase_cases::refusal_replacement_changed);
  expect_golden(DictationRefusal{DictationRefusal::OutsidePractice{}}, phase_cases::refusal_outside_practice);
  expect_golden(session::target::TargetRefusalCause::secure(session::target::SecureEvidence::secureSubrole),
                phase_cases::cause_secure_subrole);
}

TEST(DictationPhaseValues, StartSummaryAndProgress) {
  session::ports::DictationSummary summary;
  summary.paste_only_target = true;
  expect_golden(summary, phase_cases::summary_bare);

  session::ports::DictationSummary full;
  full.words = 3;
  full.application_name = "Mail";
  full.rejection = protocol::generated::ActionRejectionReason::emptyTranscript;
  full.local_failure = protocol::generated::ActionFailureReason::executionFailed;
  full.operation = protocol::generated::RequestedOperation::replaceSelection;
  full.clipboard_editor_target = true;
  full.template_note = protocol::generated::TemplateNote::couldNotApply;
  expect_golden(full, phase_cases::summary_full);

  session::ports::DictationStart start{protocol::generated::RequestedOperation::insert, 12, std::nullopt, true};
  expect_golden(start, phase_cases::start);

  const auto session_id = protocol::generated::SessionId::make(
      protocol::runtime::NativeText::from_text(std::string(phase_cases::session_id)));
  ASSERT_TRUE(session_id);
  session::reliability::DictationAttemptProgress progress{
      DictationAttemptId{7}, protocol::generated::ReliabilityStage::warningDisplay, *session_id, false};
  expect_golden(progress, phase_cases::progress);
}

TEST(DictationPhaseValues, RefusalsNameTheTypeRead) {
  for (const auto& row : phase_cases::phase_reads) EXPECT_EQ(lift_failure<DictationPhase>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<DictationServiceRefusal>(phase_cases::service_upgrade_cut_short.bytes),
            phase_cases::service_upgrade_cut_short.core);
  EXPECT_EQ(lift_failure<session::DictationAccessLimit>({0, 0, 0, 2}), "Invalid DictationAccessLimit enum value: 2");
}

TEST(DictationPhaseValues, TextsPassTheirConstructors) {
  // An empty replacement is no ActionText.
  const auto refused = lift_failure<DictationPhase>(bytes({{0, 0, 0, 5}, attempt7, {0, 0, 0, 0}}));
  EXPECT_TRUE(
      refused.starts_with("Lifting custom type `velunor::protocol::generated::ActionText` from FFI type "
                          "`std::string` failed at "))
      << refused;
  EXPECT_NE(refused.find("\nCaused by: "), std::string::npos) << refused;
}

}  // namespace
}  // namespace velunor::ffi
