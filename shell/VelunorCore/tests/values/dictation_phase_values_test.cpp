// The dictation's phase, refusals, failures and reports as the shell writes
// and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/dictation_phase_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/dictation_phase_cases.hpp"

namespace VelunorCore {
namespace {

using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

namespace phaseCases = velunor::ffi::value_cases::dictation_phase;

DictationPhase failedWith(DictationFailure failure) {
  return DictationPhase{DictationPhase::failed{DictationAttemptId{7}, std::move(failure)}};
}

TEST(DictationPhaseValues, PhasesAsTheirBytes) {
  expectGolden(DictationPhase{DictationPhase::idle{false}}, phaseCases::idle);
  expectGolden(DictationPhase{DictationPhase::listening{DictationAttemptId{7}, "hi"}}, phaseCases::listening_hi);
  expectGolden(DictationPhase{DictationPhase::listening{DictationAttemptId{7}, std::nullopt}}, phaseCases::listening);
  expectGolden(DictationPhase{DictationPhase::previewing{DictationAttemptId{7}, "é"}}, phaseCases::previewing_e_acute);
  expectGolden(DictationPhase{DictationPhase::executing{DictationAttemptId{7}}}, phaseCases::executing);
  expectGolden(DictationPhase{DictationPhase::completed{DictationAttemptId{7}, SessionOutcome::stale}},
               phaseCases::completed_stale);
  expectGolden(DictationPhase{DictationPhase::cancelled{DictationAttemptId{7}, DictationCancel::sleep}},
               phaseCases::cancelled_sleep);
  expectGolden(failedWith(DictationFailure{DictationFailure::offline{}}), phaseCases::failed_offline);
  expectGolden(failedWith(DictationFailure{DictationFailure::accessLimit{DictationAccessLimit::fairUse}}),
               phaseCases::failed_fair_use);
  expectGolden(
      failedWith(DictationFailure{DictationFailure::microphone{DictationMicrophoneFailure{
          DictationMicrophoneFailure::input{MicrophoneInputFailure{MicrophoneInputFailure::captureFailed{-1}}}}}}),
      phaseCases::failed_capture);
}

TEST(DictationPhaseValues, ServiceRefusalsAndAttemptId) {
  expectGolden(DictationServiceRefusal{DictationServiceRefusal::upgrade{426}}, phaseCases::service_upgrade_426);
  expectGolden(DictationServiceRefusal{DictationServiceRefusal::session{SessionFailureCode::outcomeUnknown}},
               phaseCases::service_session_outcome_unknown);
  expectGolden(DictationServiceRefusal{DictationServiceRefusal::api{ApiErrorCode::serverOverloaded}},
               phaseCases::service_api_overloaded);
  expectGolden(DictationAttemptId{7}, phaseCases::attempt7);
  expectGolden(DictationAccessLimit::fairUse, phaseCases::access_fair_use);
}

TEST(DictationPhaseValues, RefusalsCarryTheirWholeRecords) {
  const Bytes& target = phaseCases::target_refusal;
  const TargetRefusal refusal{TargetRefusalCause{TargetRefusalCause::unknown{UnknownSecureReason{
                                  UnknownSecureReason::captureFailed{TargetCaptureFailure::unreadable}}}},
                              "Notes",
                              ReliabilityTargetCodes{ReliabilitySupportedApp::notes, ReliabilityAppClass::document,
                                                     ReliabilityTargetRole::none},
                              ReliabilityTargetFailureBoundary::unknown};
  expectGolden(refusal, target);
  expectGolden(DictationRefusal{DictationRefusal::target{refusal}}, phaseCases::refusal_target);
  expectGolden(DictationRefusal{DictationRefusal::microphoneBlocked{MicrophoneAuthorization::denied}},
               phaseCases::refusal_microphone_denied);
  expectGolden(DictationRefusal{DictationRefusal::replacement{ReplacementRefusal::changed}},
               phaseCases::refusal_replacement_changed);
  expectGolden(DictationRefusal{DictationRefusal::outsidePractice{}}, phaseCases::refusal_outside_practice);
  expectGolden(TargetRefusalCause{TargetRefusalCause::secure{SecureEvidence::secureSubrole}},
               phaseCases::cause_secure_subrole);
}

TEST(DictationPhaseValues, StartSummaryAndProgress) {
  DictationSummary summary{};
  summary.operation = RequestedOperation::insert;
  summary.pasteOnlyTarget = true;
  expectGolden(summary, phaseCases::summary_bare);

  const DictationSummary full{3,
                              "Mail",
                              ActionRejectionReason::emptyTranscript,
                              ActionFailureReason::executionFailed,
                              RequestedOperation::replaceSelection,
                              false,
                              true,
                              TemplateNote::couldNotApply};
  expectGolden(full, phaseCases::summary_full);

  expectGolden(DictationStart{RequestedOperation::insert, 12, std::nullopt, true}, phaseCases::start);

  expectGolden(DictationAttemptProgress{DictationAttemptId{7}, ReliabilityStage::warningDisplay,
                                        std::string(phaseCases::session_id), false},
               phaseCases::progress);
}

TEST(DictationPhaseValues, ReadsThatFailStopTheShellsRead) {
  for (const auto& row : phaseCases::phase_reads) EXPECT_EQ(readFailure<DictationPhase>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<DictationServiceRefusal>(phaseCases::service_upgrade_cut_short.bytes),
            phaseCases::service_upgrade_cut_short.shell);
}

}  // namespace
}  // namespace VelunorCore
