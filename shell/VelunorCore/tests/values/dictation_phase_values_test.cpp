// The dictation's phase, refusals, failures and reports as the shell writes
// and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/dictation_phase_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

const Bytes attempt7{0, 0, 0, 0, 0, 0, 0, 7};

DictationPhase failedWith(DictationFailure failure) {
  return DictationPhase{DictationPhase::failed{DictationAttemptId{7}, std::move(failure)}};
}

TEST(DictationPhaseValues, PhasesAsTheirBytes) {
  expectGolden(DictationPhase{DictationPhase::idle{false}}, {0, 0, 0, 1, 0});
  // listening, attempt 7, the partial "hi".
  expectGolden(DictationPhase{DictationPhase::listening{DictationAttemptId{7}, "hi"}},
               bytes({{0, 0, 0, 3}, attempt7, {1}, {0, 0, 0, 2, 'h', 'i'}}));
  expectGolden(DictationPhase{DictationPhase::listening{DictationAttemptId{7}, std::nullopt}},
               bytes({{0, 0, 0, 3}, attempt7, {0}}));
  expectGolden(DictationPhase{DictationPhase::previewing{DictationAttemptId{7}, "é"}},
               bytes({{0, 0, 0, 5}, attempt7, {0, 0, 0, 2, 0xC3, 0xA9}}));
  expectGolden(DictationPhase{DictationPhase::executing{DictationAttemptId{7}}}, bytes({{0, 0, 0, 6}, attempt7}));
  expectGolden(DictationPhase{DictationPhase::completed{DictationAttemptId{7}, SessionOutcome::stale}},
               bytes({{0, 0, 0, 7}, attempt7, {0, 0, 0, 4}}));
  expectGolden(DictationPhase{DictationPhase::cancelled{DictationAttemptId{7}, DictationCancel::sleep}},
               bytes({{0, 0, 0, 8}, attempt7, {0, 0, 0, 4}}));
  expectGolden(failedWith(DictationFailure{DictationFailure::offline{}}),
               bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 1}}));
  expectGolden(failedWith(DictationFailure{DictationFailure::accessLimit{DictationAccessLimit::fairUse}}),
               bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 8}, {0, 0, 0, 1}}));
  expectGolden(
      failedWith(DictationFailure{DictationFailure::microphone{DictationMicrophoneFailure{
          DictationMicrophoneFailure::input{MicrophoneInputFailure{MicrophoneInputFailure::captureFailed{-1}}}}}}),
      bytes({{0, 0, 0, 9},
             attempt7,
             {0, 0, 0, 2},
             {0, 0, 0, 1},
             {0, 0, 0, 6},
             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
}

TEST(DictationPhaseValues, ServiceRefusalsAndAttemptId) {
  // The upgrade's status is two bytes, not four.
  expectGolden(DictationServiceRefusal{DictationServiceRefusal::upgrade{426}}, {0, 0, 0, 2, 0x01, 0xAA});
  expectGolden(DictationServiceRefusal{DictationServiceRefusal::session{SessionFailureCode::outcomeUnknown}},
               {0, 0, 0, 1, 0, 0, 0, 14});
  expectGolden(DictationServiceRefusal{DictationServiceRefusal::api{ApiErrorCode::serverOverloaded}},
               {0, 0, 0, 3, 0, 0, 0, 15});
  expectGolden(DictationAttemptId{7}, attempt7);
  expectGolden(DictationAccessLimit::fairUse, {0, 0, 0, 1});
}

TEST(DictationPhaseValues, RefusalsCarryTheirWholeRecords) {
  const Bytes target = bytes({{0, 0, 0, 2},
                              {0, 0, 0, 1},
                              {0, 0, 0, 8},  // unknown(captureFailed(unreadable))
                              {1, 0, 0, 0, 5, 'N', 'o', 't', 'e', 's'},
                              {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 7},  // notes, document, none
                              {1, 0, 0, 0, 4}});
  const TargetRefusal refusal{TargetRefusalCause{TargetRefusalCause::unknown{UnknownSecureReason{
                                  UnknownSecureReason::captureFailed{TargetCaptureFailure::unreadable}}}},
                              "Notes",
                              ReliabilityTargetCodes{ReliabilitySupportedApp::notes, ReliabilityAppClass::document,
                                                     ReliabilityTargetRole::none},
                              ReliabilityTargetFailureBoundary::unknown};
  expectGolden(refusal, target);
  expectGolden(DictationRefusal{DictationRefusal::target{refusal}}, bytes({{0, 0, 0, 3}, target}));
  expectGolden(DictationRefusal{DictationRefusal::microphoneBlocked{MicrophoneAuthorization::denied}},
               {0, 0, 0, 1, 0, 0, 0, 3});
  expectGolden(DictationRefusal{DictationRefusal::replacement{ReplacementRefusal::changed}}, {0, 0, 0, 6, 0, 0, 0, 5});
  expectGolden(DictationRefusal{DictationRefusal::outsidePractice{}}, {0, 0, 0, 5});
  expectGolden(TargetRefusalCause{TargetRefusalCause::secure{SecureEvidence::secureSubrole}}, {0, 0, 0, 1, 0, 0, 0, 1});
}

TEST(DictationPhaseValues, StartSummaryAndProgress) {
  DictationSummary summary{};
  summary.operation = RequestedOperation::insert;
  summary.pasteOnlyTarget = true;
  // Every optional absent and insert: four absent tags, the operation, the
  // two bools and the last absent tag.
  expectGolden(summary, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0});

  const DictationSummary full{3,
                              "Mail",
                              ActionRejectionReason::emptyTranscript,
                              ActionFailureReason::executionFailed,
                              RequestedOperation::replaceSelection,
                              false,
                              true,
                              TemplateNote::couldNotApply};
  expectGolden(full, bytes({{1, 0, 0, 0, 3},
                            {1, 0, 0, 0, 4, 'M', 'a', 'i', 'l'},
                            {1, 0, 0, 0, 6},
                            {1, 0, 0, 0, 6},
                            {0, 0, 0, 2},
                            {0, 1},
                            {1, 0, 0, 0, 3}}));

  expectGolden(DictationStart{RequestedOperation::insert, 12, std::nullopt, true}, {0, 0, 0, 1, 1, 0, 0, 0, 12, 0, 1});

  const std::string id = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";
  Bytes idText{0, 0, 0, 36};
  idText.insert(idText.end(), id.begin(), id.end());
  expectGolden(DictationAttemptProgress{DictationAttemptId{7}, ReliabilityStage::warningDisplay, id, false},
               bytes({attempt7, {0, 0, 0, 13}, {1}, idText, {0}}));
}

TEST(DictationPhaseValues, ReadsThatFailStopTheShellsRead) {
  const std::string badCase = "Raw enum value doesn't match any cases";
  EXPECT_EQ(readFailure<DictationPhase>({0, 0, 0, 10}), badCase);
  EXPECT_EQ(readFailure<DictationPhase>(bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 11}})), badCase);
  EXPECT_EQ(readFailure<DictationPhase>({0, 0, 0, 1, 0, 0}),
            "The buffer still has data after lifting its containing value");
  EXPECT_EQ(readFailure<DictationServiceRefusal>({0, 0, 0, 2, 0x01}),
            "Reading the requested value would read past the end of the buffer");
}

}  // namespace
}  // namespace VelunorCore
