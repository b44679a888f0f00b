// The dictation's phase, refusals, failures and reports as the core writes
// and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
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

const Bytes attempt7{0, 0, 0, 0, 0, 0, 0, 7};

DictationPhase failed_with(DictationFailure failure) {
  return DictationPhase{DictationPhase::Failed{DictationAttemptId{7}, std::move(failure)}};
}

TEST(DictationPhaseValues, PhasesAsTheirBytes) {
  expect_golden(DictationPhase{DictationPhase::Idle{false}}, {0, 0, 0, 1, 0});
  // listening, attempt 7, the partial "hi".
  expect_golden(DictationPhase{DictationPhase::Listening{DictationAttemptId{7}, u"hi"}},
                bytes({{0, 0, 0, 3}, attempt7, {1}, {0, 0, 0, 2, 'h', 'i'}}));
  expect_golden(DictationPhase{DictationPhase::Listening{DictationAttemptId{7}, std::nullopt}},
                bytes({{0, 0, 0, 3}, attempt7, {0}}));
  expect_golden(DictationPhase{DictationPhase::Previewing{DictationAttemptId{7}, u"é"}},
                bytes({{0, 0, 0, 5}, attempt7, {0, 0, 0, 2, 0xC3, 0xA9}}));
  expect_golden(DictationPhase{DictationPhase::Executing{DictationAttemptId{7}}}, bytes({{0, 0, 0, 6}, attempt7}));
  expect_golden(
      DictationPhase{DictationPhase::Completed{DictationAttemptId{7}, protocol::generated::SessionOutcome::Stale}},
      bytes({{0, 0, 0, 7}, attempt7, {0, 0, 0, 4}}));
  expect_golden(DictationPhase{DictationPhase::Cancelled{DictationAttemptId{7}, session::DictationCancel::Sleep}},
                bytes({{0, 0, 0, 8}, attempt7, {0, 0, 0, 4}}));
  expect_golden(failed_with(DictationFailure{DictationFailure::Offline{}}),
                bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 1}}));
  expect_golden(failed_with(DictationFailure{session::DictationAccessLimit::fairUse}),
                bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 8}, {0, 0, 0, 1}}));
  expect_golden(
      failed_with(DictationFailure{session::DictationMicrophoneFailure{session::DictationMicrophoneFailure::Input{
          audio::microphone::MicrophoneInputFailure{audio::microphone::MicrophoneInputFailure::CaptureFailed{-1}}}}}),
      bytes({{0, 0, 0, 9},
             attempt7,
             {0, 0, 0, 2},
             {0, 0, 0, 1},
             {0, 0, 0, 6},
             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
}

TEST(DictationPhaseValues, ServiceRefusalsAndAttemptId) {
  // The upgrade's status is two bytes, not four.
  expect_golden(DictationServiceRefusal{DictationServiceRefusal::Upgrade{426}}, {0, 0, 0, 2, 0x01, 0xAA});
  expect_golden(DictationServiceRefusal{DictationServiceRefusal::Session{
                    protocol::generated::SessionFailureCode::OutcomeUnknown}},
                {0, 0, 0, 1, 0, 0, 0, 14});
  expect_golden(DictationServiceRefusal{DictationServiceRefusal::Api{protocol::errors::ApiErrorCode::ServerOverloaded}},
                {0, 0, 0, 3, 0, 0, 0, 15});
  expect_golden(DictationAttemptId{7}, attempt7);
  expect_golden(session::DictationAccessLimit::fairUse, {0, 0, 0, 1});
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
  const Bytes target = bytes({{0, 0, 0, 2},
                              {0, 0, 0, 1},
                              {0, 0, 0, 8},  // unknown(captureFailed(unreadable))
                              {1, 0, 0, 0, 5, 'N', 'o', 't', 'e', 's'},
                              {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 7},  // notes, document, none
                              {1, 0, 0, 0, 4}});
  const auto refusal = target_refusal();
  EXPECT_EQ(lowered(refusal), target);
  const auto back = lift<session::target::TargetRefusal>(target);
  ASSERT_TRUE(back) << back.error().display();
  // The record's equality leaves out the codes; they are compared here.
  EXPECT_EQ(*back, refusal);
  EXPECT_EQ(back->reliability_target.supported_app, ReliabilitySupportedApp::notes);
  EXPECT_EQ(back->reliability_target.target_role, ReliabilityTargetRole::none);
  EXPECT_EQ(back->boundary, refusal.boundary);

  expect_golden(DictationRefusal{refusal}, bytes({{0, 0, 0, 3}, target}));
  expect_golden(
      DictationRefusal{DictationRefusal::MicrophoneBlocked{audio::microphone::MicrophoneAuthorization::Denied}},
      {0, 0, 0, 1, 0, 0, 0, 3});
  expect_golden(DictationRefusal{session::ReplacementRefusal::Changed}, {0, 0, 0, 6, 0, 0, 0, 5});
  expect_golden(DictationRefusal{DictationRefusal::OutsidePractice{}}, {0, 0, 0, 5});
  expect_golden(session::target::TargetRefusalCause::secure(session::target::SecureEvidence::secureSubrole),
                {0, 0, 0, 1, 0, 0, 0, 1});
}

TEST(DictationPhaseValues, StartSummaryAndProgress) {
  session::ports::DictationSummary summary;
  summary.paste_only_target = true;
  // Every optional absent and insert: four absent tags, the operation, the
  // two bools and the last absent tag.
  expect_golden(summary, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0});

  session::ports::DictationSummary full;
  full.words = 3;
  full.application_name = "Mail";
  full.rejection = protocol::generated::ActionRejectionReason::emptyTranscript;
  full.local_failure = protocol::generated::ActionFailureReason::executionFailed;
  full.operation = protocol::generated::RequestedOperation::replaceSelection;
  full.clipboard_editor_target = true;
  full.template_note = protocol::generated::TemplateNote::couldNotApply;
  expect_golden(full, bytes({{1, 0, 0, 0, 3},
                             {1, 0, 0, 0, 4, 'M', 'a', 'i', 'l'},
                             {1, 0, 0, 0, 6},
                             {1, 0, 0, 0, 6},
                             {0, 0, 0, 2},
                             {0, 1},
                             {1, 0, 0, 0, 3}}));

  session::ports::DictationStart start{protocol::generated::RequestedOperation::insert, 12, std::nullopt, true};
  expect_golden(start, {0, 0, 0, 1, 1, 0, 0, 0, 12, 0, 1});

  const auto session_id = protocol::generated::SessionId::make(
      protocol::runtime::NativeText::from_text("3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f"));
  ASSERT_TRUE(session_id);
  session::reliability::DictationAttemptProgress progress{
      DictationAttemptId{7}, protocol::generated::ReliabilityStage::warningDisplay, *session_id, false};
  Bytes id_text{0, 0, 0, 36};
  for (char c : std::string("3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f")) id_text.push_back(static_cast<std::uint8_t>(c));
  expect_golden(progress, bytes({attempt7, {0, 0, 0, 13}, {1}, id_text, {0}}));
}

TEST(DictationPhaseValues, RefusalsNameTheTypeRead) {
  const struct {
    Bytes bytes;
    std::string failure;
  } cases[] = {
      {{0, 0, 0, 1, 0, 0}, "junk data left in buffer after lifting (count: 1)"},
      {{0, 0, 0, 10}, "Invalid DictationPhase enum value: 10"},
      {{0, 0, 0, 0}, "Invalid DictationPhase enum value: 0"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "Invalid DictationPhase enum value: -1"},
      // The inner enum is named, never the outer.
      {bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 11}}), "Invalid DictationFailure enum value: 11"},
      {bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 8}, {0, 0, 0, 2}}), "Invalid DictationAccessLimit enum value: 2"},
      {bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 7}, {0, 0, 0, 4}}), "Invalid DictationServiceRefusal enum value: 4"},
      {bytes({{0, 0, 0, 2}, attempt7, {0, 0, 0, 3}, {0, 0, 0, 1}, {0, 0, 0, 2}}),
       "Invalid SecureEvidence enum value: 2"},
      // A case number accepted whose payload is cut short.
      {{0, 0, 0, 3, 0, 0, 0}, "not enough bytes remaining in buffer (3 < 8)"},
      {{0, 0, 0, 1, 2}, "unexpected byte for Boolean"},
      {bytes({{0, 0, 0, 3}, attempt7, {2}}), "unexpected tag byte for Option"},
      {{}, "not enough bytes remaining in buffer (0 < 4)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lift_failure<DictationPhase>(c.bytes), c.failure);

  EXPECT_EQ(lift_failure<DictationServiceRefusal>({0, 0, 0, 2, 0x01}), "not enough bytes remaining in buffer (1 < 2)");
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
