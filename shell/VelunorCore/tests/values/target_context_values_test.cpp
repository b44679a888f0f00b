// The focused field's context, readback, revalidation and facts as the shell
// writes and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/target_context_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/target_context_cases.hpp"

namespace VelunorCore {
namespace target_context_values_test {

using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

namespace cases = velunor::ffi::value_cases::target_context;

const std::string targetText{cases::target_text};

TEST(TargetContextValues, AnchorsGapsAndVerdicts) {
  expectGolden(ContextAnchor{ContextAnchor::caret{12}}, cases::anchor_caret_12);
  expectGolden(ContextAnchor{ContextAnchor::focusedWindow{}}, cases::anchor_focused_window);
  expectGolden(ContextAnchor{ContextAnchor::selection{Utf16Range{2, 5}}}, cases::anchor_selection_2_5);
  expectGolden(ContextText{ContextText::omitted{ContextGap{ContextGap::noAnchor{AnchorGap::withheld}}}},
               cases::text_omitted_withheld);
  expectGolden(
      ContextGap{ContextGap::secureRecheck{SecureVerdict{SecureVerdict::secure{SecureEvidence::secureSubrole}}}},
      cases::gap_secure_recheck_subrole);
  expectGolden(ContextGap{ContextGap::boundsViolated{}}, cases::gap_bounds_violated);
  expectGolden(SecureVerdict{SecureVerdict::unknown{UnknownSecureReason{UnknownSecureReason::shapeChanged{}}}},
               cases::secure_unknown_shape_changed);
  expectGolden(AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::withheld}},
               cases::anchor_unavailable_withheld);
  expectGolden(Readback{Readback::unavailable{ReadbackGap::unconfirmed}}, cases::readback_unconfirmed);
  expectGolden(InsertionVerdict{InsertionVerdict::failed{ActionFailureReason::targetUnavailable}},
               cases::verdict_failed_target_unavailable);
  expectGolden(InsertionVerdict{InsertionVerdict::unverified{UnverifiedReason::interrupted}},
               cases::verdict_unverified_interrupted);
  expectGolden(Utf16Range{-1, 7}, cases::range_minus_1_7);
}

TEST(TargetContextValues, CapturedContextAndContextTarget) {
  CapturedContext context{targetText,
                          RequestedOperation::insert,
                          ContextAnchor{ContextAnchor::caret{3}},
                          ContextText{ContextText::captured{}},
                          "",
                          "",
                          "",
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
  expectGolden(context, cases::captured_at_caret);
  const ContextTarget target{
      targetText, true, AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::notSettable}}, false, false, true,
      true,       false};
  expectGolden(target, cases::context_target_not_settable);
}

TEST(TargetContextValues, InsertionTraceWithEveryOptionalAbsent) {
  InsertionTrace trace{};
  trace.tier = ContentTier::position;
  trace.length = ReliabilityLengthCheck::notChecked;
  trace.origin = ReliabilityOrigin::notChecked;
  trace.caret = ReliabilityCaretCheck::unread;
  trace.writes = 1;
  trace.textReads = 2;
  trace.settlePolls = 3;
  trace.notApplied = true;
  trace.operation = RequestedOperation::insert;
  expectGolden(trace, cases::trace_bare);
}

TEST(TargetContextValues, RevalidationAndBounds) {
  // The shell only reads what the core writes of these.
  EXPECT_EQ(readBack<RevalidationVerdict>(cases::revalidation_planned),
            (RevalidationVerdict{RevalidationVerdict::planned{
                RevalidationPlan{Utf16Range{1, 4}, std::nullopt, "w", 10, ContentTier::length}}}));
  EXPECT_EQ(readBack<RevalidationVerdict>(cases::revalidation_replacement_unverifiable),
            (RevalidationVerdict{RevalidationVerdict::refused{RevalidationRefusal::replacementUnverifiable}}));
  EXPECT_EQ(readBack<ContextReadBounds>(cases::read_bounds_1_2_3_4), (ContextReadBounds{1, 2, 3, 4}));
  EXPECT_EQ(readFailure<ContextReadBounds>(Bytes(31, 0)),
            "Reading the requested value would read past the end of the buffer");

  const LiveTarget live{targetText, SupportedOperations{true, false, true, false}, InsertionRoute::clipboardEditor,
                        TargetSignals{{FocusChange::textChanged, FocusChange::unverifiable}, true}};
  EXPECT_EQ(written(live), cases::live_target);
  EXPECT_EQ(written(TargetSignals{{}, false}), cases::signals_none);
}

TEST(TargetContextValues, TargetFactsShapesAndSnapshots) {
  const TargetFacts facts{"b",
                          TargetRole::webContent,
                          true,
                          SecureHint::secureSubrole,
                          SupportedOperations{true, true, false, false},
                          AnchorAvailability{AnchorAvailability::focusedWindow{}},
                          RevisionAvailability::unavailable,
                          TextExposure{false, true, false, false, true},
                          InsertionRoute::pasteOnly,
                          KeyboardContext{IosKeyboardType::default_, IosReturnKeyKind::continue_}};
  expectGolden(facts, cases::facts);
  expectGolden(
      TargetShape{SecureHint::unclassified, ElementShape{ElementRole::webArea, ElementSubrole::secureTextField}},
      cases::shape_web_area_secure);
  EXPECT_EQ(written(TargetComparison{TargetComparison::changed{TargetChange::untrusted}}),
            cases::comparison_changed_untrusted);
  const RevalidationSnapshot snapshot{targetText,
                                      RequestedOperation::replaceSelection,
                                      ContextAnchor{ContextAnchor::caret{1}},
                                      Utf16Range{0, 2},
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      5};
  expectGolden(snapshot, cases::snapshot);
}

TEST(TargetContextValues, ReadsThatFailStopTheShellsRead) {
  EXPECT_EQ(readFailure<CapturedContext>(cases::captured_bad_operation.bytes), cases::captured_bad_operation.shell);
  EXPECT_EQ(readFailure<Readback>(cases::readback_bad_gap.bytes), cases::readback_bad_gap.shell);
  EXPECT_EQ(readFailure<Utf16Range>(cases::range_left_over.bytes), cases::range_left_over.shell);
}

}  // namespace target_context_values_test
}  // namespace VelunorCore
