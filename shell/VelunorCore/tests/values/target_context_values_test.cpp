// The focused field's context, readback, revalidation and facts as the shell
// writes and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/target_context_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace target_context_values_test {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

const std::string targetText = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";

Bytes textBytes(const std::string& text) {
  Bytes out{0, 0, 0, static_cast<std::uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes i64(std::uint8_t low) { return {0, 0, 0, 0, 0, 0, 0, low}; }

TEST(TargetContextValues, AnchorsGapsAndVerdicts) {
  expectGolden(ContextAnchor{ContextAnchor::caret{12}}, bytes({{0, 0, 0, 1}, i64(12)}));
  expectGolden(ContextAnchor{ContextAnchor::focusedWindow{}}, {0, 0, 0, 3});
  expectGolden(ContextAnchor{ContextAnchor::selection{Utf16Range{2, 5}}}, bytes({{0, 0, 0, 2}, i64(2), i64(5)}));
  expectGolden(ContextText{ContextText::omitted{ContextGap{ContextGap::noAnchor{AnchorGap::withheld}}}},
               {0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 6});
  expectGolden(
      ContextGap{ContextGap::secureRecheck{SecureVerdict{SecureVerdict::secure{SecureEvidence::secureSubrole}}}},
      {0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 1});
  expectGolden(ContextGap{ContextGap::boundsViolated{}}, {0, 0, 0, 20});
  expectGolden(SecureVerdict{SecureVerdict::unknown{UnknownSecureReason{UnknownSecureReason::shapeChanged{}}}},
               {0, 0, 0, 3, 0, 0, 0, 6});
  expectGolden(AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::withheld}}, {0, 0, 0, 3, 0, 0, 0, 6});
  expectGolden(Readback{Readback::unavailable{ReadbackGap::unconfirmed}}, {0, 0, 0, 4, 0, 0, 0, 6});
  expectGolden(InsertionVerdict{InsertionVerdict::failed{ActionFailureReason::targetUnavailable}},
               {0, 0, 0, 2, 0, 0, 0, 4});
  expectGolden(InsertionVerdict{InsertionVerdict::unverified{UnverifiedReason::interrupted}}, {0, 0, 0, 3, 0, 0, 0, 3});
  expectGolden(Utf16Range{-1, 7}, bytes({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, i64(7)}));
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
  expectGolden(context, bytes({textBytes(targetText),
                               {0, 0, 0, 1},
                               {0, 0, 0, 1},
                               i64(3),
                               {0, 0, 0, 1},
                               {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                               {0, 0, 0}}));
  const ContextTarget target{
      targetText, true, AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::notSettable}}, false, false, true,
      true,       false};
  expectGolden(target, bytes({textBytes(targetText), {1}, {0, 0, 0, 3, 0, 0, 0, 5}, {0, 0, 1, 1, 0}}));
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
  expectGolden(trace, bytes({{0, 0, 0, 4},
                             {0},
                             {0},
                             {0},
                             {0, 0, 0, 1},
                             {0, 0, 0, 1},
                             {0, 0, 0, 5},
                             {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3},
                             {1},
                             {0, 0, 0, 1},
                             {0},
                             {0},
                             {0},
                             {0}}));
}

TEST(TargetContextValues, RevalidationAndBounds) {
  // The shell only reads what the core writes of these.
  EXPECT_EQ(readBack<RevalidationVerdict>(
                bytes({{0, 0, 0, 1}, i64(1), i64(4), {0}, {1, 0, 0, 0, 1, 'w'}, {1}, i64(10), {0, 0, 0, 2}})),
            (RevalidationVerdict{RevalidationVerdict::planned{
                RevalidationPlan{Utf16Range{1, 4}, std::nullopt, "w", 10, ContentTier::length}}}));
  EXPECT_EQ(readBack<RevalidationVerdict>({0, 0, 0, 2, 0, 0, 0, 19}),
            (RevalidationVerdict{RevalidationVerdict::refused{RevalidationRefusal::replacementUnverifiable}}));
  EXPECT_EQ(readBack<ContextReadBounds>(bytes({i64(1), i64(2), i64(3), i64(4)})), (ContextReadBounds{1, 2, 3, 4}));
  EXPECT_EQ(readFailure<ContextReadBounds>(Bytes(31, 0)),
            "Reading the requested value would read past the end of the buffer");

  const LiveTarget live{targetText, SupportedOperations{true, false, true, false}, InsertionRoute::clipboardEditor,
                        TargetSignals{{FocusChange::textChanged, FocusChange::unverifiable}, true}};
  EXPECT_EQ(written(live),
            bytes({textBytes(targetText), {1, 0, 1, 0}, {0, 0, 0, 3}, {0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6}, {1}}));
  EXPECT_EQ(written(TargetSignals{{}, false}), Bytes({0, 0, 0, 0, 0}));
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
  expectGolden(facts, bytes({{0, 0, 0, 1, 'b'},
                             {0, 0, 0, 5},
                             {1},
                             {0, 0, 0, 1},
                             {1, 1, 0, 0},
                             {0, 0, 0, 2},
                             {0, 0, 0, 1},
                             {0, 1, 0, 0, 1},
                             {0, 0, 0, 2},
                             {1, 0, 0, 0, 1, 0, 0, 0, 12}}));
  expectGolden(
      TargetShape{SecureHint::unclassified, ElementShape{ElementRole::webArea, ElementSubrole::secureTextField}},
      {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 3});
  EXPECT_EQ(written(TargetComparison{TargetComparison::changed{TargetChange::untrusted}}),
            Bytes({0, 0, 0, 2, 0, 0, 0, 8}));
  const RevalidationSnapshot snapshot{targetText,
                                      RequestedOperation::replaceSelection,
                                      ContextAnchor{ContextAnchor::caret{1}},
                                      Utf16Range{0, 2},
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      5};
  expectGolden(
      snapshot,
      bytes({textBytes(targetText), {0, 0, 0, 2}, {0, 0, 0, 1}, i64(1), {1}, i64(0), i64(2), {0, 0, 0}, {1}, i64(5)}));
}

TEST(TargetContextValues, ReadsThatFailStopTheShellsRead) {
  EXPECT_EQ(readFailure<CapturedContext>(bytes({textBytes(targetText), {0, 0, 0, 3}})),
            "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<Readback>({0, 0, 0, 4, 0, 0, 0, 7}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<Utf16Range>(Bytes(17, 0)), "The buffer still has data after lifting its containing value");
}

}  // namespace target_context_values_test
}  // namespace VelunorCore
