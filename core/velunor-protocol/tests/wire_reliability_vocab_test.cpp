#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/reliability_write_vocab.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using wire_test::expect_outcomes;

// Every case writes its literal and decodes back to itself, so no two cases
// share a literal and none is lost between the writer and the decoder.
template <class... Enums>
void expect_every_case_round_trips() {
  (
      [] {
        for (std::size_t i = 0; i < Enums::case_count; ++i) {
          const Enums value(static_cast<typename Enums::Case>(i));
          SCOPED_TRACE(std::string(value.literal()));
          EXPECT_EQ(value.canonical_json(), json::JsonValue::string(value.literal()));
          auto again = runtime::schema::from_json<Enums>(value.canonical_json());
          ASSERT_TRUE(again) << again.error().display();
          EXPECT_EQ(*again, value);
        }
      }(),
      ...);
}

TEST(ReliabilityVocabularies, EveryCaseOfEveryEnumerationRoundTrips) {
  expect_every_case_round_trips<ReliabilityStage, ReliabilityReason, ReliabilityOutcomeClass, ReliabilityFaultDomain,
                                ReliabilityWarning, ReliabilityWarningDetail, ReliabilityChannel, ReliabilitySurface,
                                ReliabilityRoute, ReliabilityTargetRole, ReliabilitySupportedApp, ReliabilityAppClass,
                                ReliabilityOrigin, ReliabilityTier, ReliabilityDiagnosticCompleteness,
                                ReliabilityOperation>();
  expect_every_case_round_trips<
      ReliabilityMutation, ReliabilityGate, ReliabilityFailedCheck, ReliabilityFallbackPath, ReliabilityPasteMenu,
      ReliabilityTransport, ReliabilityRestore, ReliabilityReadbackAvailability, ReliabilityLengthCheck,
      ReliabilityLengthDelta, ReliabilityReadbackDifference, ReliabilityReadbackUnreadableBy,
      ReliabilityTargetFailureBoundary, ReliabilityAudioFailureBoundary, ReliabilityReadback, ReliabilityRecheck,
      ReliabilityCaretCheck, ReliabilityWireResult, ReliabilityWriteOutcome, ReliabilityLedger>();
  // The sizes the boundary and the reason table rely on.
  EXPECT_EQ(ReliabilityReason::case_count, 107u);
  EXPECT_EQ(ReliabilityFailedCheck::case_count, 23u);
  EXPECT_EQ(ReliabilityFallbackPath::case_count, 17u);
  EXPECT_EQ(ReliabilityWireResult::case_count, 16u);
  EXPECT_EQ(ReliabilityWarningDetail::case_count, 27u);
}

TEST(ReliabilityVocabularies, OnlyAnExactLiteralIsACase) {
  expect_outcomes<ReliabilityRoute>({
      {R"("clipboardEditor")", "ok"},
      {R"("Direct")", "AnyOf at (root)"},
      {R"("direct ")", "AnyOf at (root)"},
      {R"("")", "AnyOf at (root)"},
      {"null", "AnyOf at (root)"},
      {"0", "AnyOf at (root)"},
      {"{}", "AnyOf at (root)"},
  });
  expect_outcomes<ReliabilityReason>({
      {R"("session.InvalidProtocolMessage")", "ok"},
      {R"("session.invalidProtocolMessage")", "AnyOf at (root)"},
      {R"("authentication.accessLimit.fairUse")", "ok"},
      {R"("session.AuthorizationFailed.fairUseLimit")", "ok"},
  });
  expect_outcomes<ReliabilityMutation>({{R"("none")", "ok"}, {R"("None")", "AnyOf at (root)"}});
  expect_outcomes<ReliabilityFallbackPath>({
      {R"("ineligible.consentOff")", "ok"},
      {R"("ineligible")", "AnyOf at (root)"},
      {R"("consentOff")", "AnyOf at (root)"},
      {R"("ineligibleConsentOff")", "AnyOf at (root)"},
  });
  expect_outcomes<ReliabilityReadback>({
      {R"("unavailable.notDelivered")", "ok"},
      {R"("unavailableNotDelivered")", "AnyOf at (root)"},
      {R"("Unavailable.NotDelivered")", "AnyOf at (root)"},
  });
  expect_outcomes<ReliabilityWireResult>({{R"("failed.secureTarget")", "ok"}, {R"("failed")", "AnyOf at (root)"}});
}

TEST(ReliabilityVocabularies, DottedLiteralsNameTheirCasesAndPrintTitled) {
  struct Row {
    std::string debug;
    std::string_view form;
  };
  const Row rows[] = {
      {ReliabilityRoute(ReliabilityRoute::clipboardEditor).debug(), "ClipboardEditor"},
      {ReliabilityReason(ReliabilityReason::admissionReplacementNoSelection).debug(),
       "AdmissionReplacementNoSelection"},
      {ReliabilityReason(ReliabilityReason::sessionInvalidProtocolMessage).debug(), "SessionInvalidProtocolMessage"},
      {ReliabilityReason(ReliabilityReason::verificationReadbackUnavailableTextUnreadable).debug(),
       "VerificationReadbackUnavailableTextUnreadable"},
      {ReliabilityOperation(ReliabilityOperation::replaceSelection).debug(), "ReplaceSelection"},
      {ReliabilityFallbackPath(ReliabilityFallbackPath::ineligibleNotRefusedUnchanged).debug(),
       "IneligibleNotRefusedUnchanged"},
      {ReliabilityFallbackPath(ReliabilityFallbackPath::noSnapshotOverBudget).debug(), "NoSnapshotOverBudget"},
      {ReliabilityLengthCheck(ReliabilityLengthCheck::shorterByOne).debug(), "ShorterByOne"},
      {ReliabilityReadback(ReliabilityReadback::unavailableNotDelivered).debug(), "UnavailableNotDelivered"},
      {ReliabilityWireResult(ReliabilityWireResult::failedSecureTarget).debug(), "FailedSecureTarget"},
      {ReliabilityMutation(ReliabilityMutation::none).debug(), "None"},
      {ReliabilitySupportedApp(ReliabilitySupportedApp::vscode).debug(), "Vscode"},
  };
  for (const auto& [debug, form] : rows) EXPECT_EQ(debug, form);
  EXPECT_EQ(ReliabilityFallbackPath(ReliabilityFallbackPath::noSnapshotOverBudget).literal(), "noSnapshot.overBudget");
  EXPECT_EQ(runtime::schema::canonical_bytes(ReliabilityReadback(ReliabilityReadback::unavailableRecheck)),
            R"("unavailable.recheck")");
}

}  // namespace
}  // namespace velunor::protocol::generated
