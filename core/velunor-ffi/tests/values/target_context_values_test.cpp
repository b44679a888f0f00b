// The focused field's context, readback, revalidation and facts as the core
// writes and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/target_context_cases.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"

namespace velunor::ffi::target_context_values {
namespace {

using namespace session::target;
using session::execution::readback::InsertionTrace;
using session::execution::readback::InsertionVerdict;
using session::execution::readback::Readback;
using session::execution::readback::ReadbackGap;
using testing::bytes;
using testing::Bytes;
using testing::expect_bytes_round_trip;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;

namespace cases = value_cases::target_context;
using testing::text;

const std::string target_text{cases::target_text};

protocol::generated::TargetId target_id() {
  return *protocol::generated::TargetId::make(protocol::runtime::NativeText::from_text(target_text));
}

TEST(TargetContextValues, AnchorsGapsAndVerdicts) {
  expect_golden(ContextAnchor::caret(12), cases::anchor_caret_12);
  expect_golden(ContextAnchor::focused_window(), cases::anchor_focused_window);
  expect_golden(ContextAnchor::selection({2, 5}), cases::anchor_selection_2_5);
  expect_golden(ContextText::omitted(ContextGap::no_anchor(AnchorGap::withheld)), cases::text_omitted_withheld);
  expect_golden(ContextText::after_omitted(), {0, 0, 0, 2});
  expect_golden(ContextGap::secure_recheck(SecureVerdict::secure(SecureEvidence::secureSubrole)),
                cases::gap_secure_recheck_subrole);
  expect_golden(ContextGap(ContextGap::Kind::boundsViolated), cases::gap_bounds_violated);
  expect_golden(SecureVerdict::not_secure(), {0, 0, 0, 1});
  expect_golden(SecureVerdict::unknown(UnknownSecureReason::shape_changed()), cases::secure_unknown_shape_changed);
  expect_golden(AnchorAvailability::unavailable(AnchorGap::withheld), cases::anchor_unavailable_withheld);
  expect_golden(AnchorAvailability::focused_window(), {0, 0, 0, 2});
  expect_golden(Readback::unavailable(ReadbackGap::unconfirmed), cases::readback_unconfirmed);
  expect_golden(InsertionVerdict::failed(protocol::generated::ActionFailureReason::targetUnavailable),
                cases::verdict_failed_target_unavailable);
  expect_golden(InsertionVerdict::unverified(protocol::generated::UnverifiedReason::Interrupted),
                cases::verdict_unverified_interrupted);
  expect_golden(InsertionVerdict::applied(), {0, 0, 0, 1});
  expect_golden(Utf16Range{-1, 7}, cases::range_minus_1_7);
}

TEST(TargetContextValues, CapturedContextAndContextTarget) {
  CapturedContext context{target_id(),
                          protocol::generated::RequestedOperation::insert,
                          ContextAnchor::caret(3),
                          ContextText::captured(),
                          "",
                          "",
                          "",
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
  expect_golden(context, cases::captured_at_caret);

  context.before = "ab";
  context.document_length = 9;
  context.local_selection_digest = "d";
  context.selection_words = 2;
  expect_golden(context, bytes({text(target_text),
                                {0, 0, 0, 1},
                                {0, 0, 0, 1},
                                cases::small(3),
                                {0, 0, 0, 1},
                                {0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0},
                                {1},
                                cases::small(9),
                                {1, 0, 0, 0, 1, 'd'},
                                {1, 0, 0, 0, 2}}));

  ContextTarget target{target_id(), true, AnchorAvailability::unavailable(AnchorGap::notSettable), false, false, true,
                       true,        false};
  expect_golden(target, cases::context_target_not_settable);
}

TEST(TargetContextValues, InsertionTraceWithEveryOptionalAbsent) {
  const Bytes& trace = cases::trace_bare;
  InsertionTrace value;
  value.writes = 1;
  value.text_reads = 2;
  value.settle_polls = 3;
  value.not_applied = true;
  EXPECT_EQ(lowered(value), trace);
  expect_bytes_round_trip<InsertionTrace>(trace);

  // Every optional present.
  const Bytes full = bytes({{0, 0, 0, 1},
                            {1, 0, 0, 0, 8},
                            {1, 0, 0, 0, 2},
                            {1, 0, 0, 0, 4, 0, 0, 0, 1},
                            {0, 0, 0, 7},
                            {0, 0, 0, 3},
                            {0, 0, 0, 1},
                            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                            {0},
                            {0, 0, 0, 2},
                            {1},
                            {1, 0, 0, 0, 5},
                            {1, 0, 0, 0, 4},
                            {1, 0, 0, 0, 2}});
  expect_bytes_round_trip<InsertionTrace>(full);
}

TEST(TargetContextValues, RevalidationAndBounds) {
  const RevalidationVerdict planned{RevalidationPlan{{1, 4}, std::nullopt, "w", 10, ContentTier::length}};
  EXPECT_EQ(lowered(planned), cases::revalidation_planned);
  EXPECT_EQ(lowered(RevalidationVerdict{RevalidationRefusal::replacementUnverifiable}),
            cases::revalidation_replacement_unverifiable);
  EXPECT_EQ(lowered(RevalidationVerdict{RevalidationRefusal::notLive}), Bytes({0, 0, 0, 2, 0, 0, 0, 1}));

  const session::generated::ContextReadBounds read_bounds{1, 2, 3, 4};
  const auto bounds = lowered(read_bounds);
  EXPECT_EQ(bounds.size(), 32u);
  EXPECT_EQ(bounds, cases::read_bounds_1_2_3_4);

  const LiveTarget live{target_id(), SupportedOperations{true, false, true, false}, InsertionRoute::clipboardEditor,
                        TargetSignals{{FocusChange::textChanged, FocusChange::unverifiable}, true}};
  const auto back = lift<LiveTarget>(cases::live_target);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(*back, live);
  EXPECT_EQ(lift<TargetSignals>(cases::signals_none), (TargetSignals{{}, false}));
}

TEST(TargetContextValues, TargetFactsShapesAndSnapshots) {
  TargetFacts facts;
  facts.bundle_id = "b";
  facts.role = protocol::generated::TargetRole::webContent;
  facts.editable = true;
  facts.secure_hint = SecureHint::secureSubrole;
  facts.operations = {true, true, false, false};
  facts.anchor = AnchorAvailability::focused_window();
  facts.exposure = {false, true, false, false, true};
  facts.insertion = InsertionRoute::pasteOnly;
  facts.keyboard =
      KeyboardContext{protocol::generated::IosKeyboardType::default_, protocol::generated::IosReturnKeyKind::continue_};
  expect_golden(facts, cases::facts);
  facts.anchor = AnchorAvailability::unavailable(AnchorGap::withheld);
  facts.keyboard.reset();
  expect_golden(facts, bytes({{0, 0, 0, 1, 'b'},
                              {0, 0, 0, 5},
                              {1},
                              {0, 0, 0, 1},
                              {1, 1, 0, 0},
                              {0, 0, 0, 3, 0, 0, 0, 6},
                              {0, 0, 0, 1},
                              {0, 1, 0, 0, 1},
                              {0, 0, 0, 2},
                              {0}}));
  EXPECT_EQ(lift_failure<RevisionAvailability>({0, 0, 0, 2}), "Invalid RevisionAvailability enum value: 2");
  EXPECT_EQ(lift_failure<KeyboardContext>({0, 0, 0, 12, 0, 0, 0, 1}), "Invalid IosKeyboardType enum value: 12");
  EXPECT_EQ(lift_failure<KeyboardContext>({0, 0, 0, 1, 0, 0, 0, 14}), "Invalid IosReturnKeyKind enum value: 14");

  expect_golden(
      TargetShape{SecureHint::unclassified, ElementShape{ElementRole::webArea, ElementSubrole::secureTextField}},
      cases::shape_web_area_secure);
  // A role of 8 fails before the subrole is read: four bytes are enough.
  EXPECT_EQ(lift_failure<ElementShape>({0, 0, 0, 8}), "Invalid ElementRole enum value: 8");
  EXPECT_EQ(lift<TargetComparison>(cases::comparison_changed_untrusted),
            TargetComparison::changed(TargetChange::untrusted));
  EXPECT_EQ(lift<TargetComparison>({0, 0, 0, 1}), TargetComparison::same());
  EXPECT_EQ(lift_failure<TargetComparison>({0, 0, 0, 2, 0, 0, 0, 9}), "Invalid TargetChange enum value: 9");
  EXPECT_EQ(lift_failure<TargetComparison>({0, 0, 0, 3}), "Invalid TargetComparison enum value: 3");
  EXPECT_EQ(lift_failure<FocusChange>({0, 0, 0, 7}), "Invalid FocusChange enum value: 7");

  RevalidationSnapshot snapshot{target_id(),
                                protocol::generated::RequestedOperation::replaceSelection,
                                ContextAnchor::caret(1),
                                Utf16Range{0, 2},
                                std::nullopt,
                                std::nullopt,
                                std::nullopt,
                                5};
  expect_golden(snapshot, cases::snapshot);
}

TEST(TargetContextValues, ReadsStopAtTheirFirstFailingField) {
  const struct {
    Bytes bytes;
    std::string failure;
  } captured[] = {
      {cases::captured_bad_operation.bytes, std::string(cases::captured_bad_operation.core)},
      {bytes({text(target_text), {0, 0, 0, 1}, {0, 0, 0, 5}}), "Invalid ContextAnchor enum value: 5"},
      {bytes({text(target_text), {0, 0, 0, 1}, {0, 0, 0, 4}, {0, 0, 0, 21}}), "Invalid ContextGap enum value: 21"},
      {bytes({text(target_text), {0, 0, 0, 1}, {0, 0, 0, 4}, {0, 0, 0, 5}, {0, 0, 0, 7}}),
       "Invalid AnchorGap enum value: 7"},
  };
  for (const auto& c : captured) EXPECT_EQ(lift_failure<CapturedContext>(c.bytes), c.failure);

  EXPECT_EQ(lift_failure<Readback>({0, 0, 0, 5}), "Invalid Readback enum value: 5");
  EXPECT_EQ(lift_failure<Readback>(cases::readback_bad_gap.bytes), cases::readback_bad_gap.core);
  EXPECT_EQ(lift_failure<SecureVerdict>({0, 0, 0, 2, 0, 0, 0, 2}), "Invalid SecureEvidence enum value: 2");
  EXPECT_EQ(lift_failure<SecureVerdict>({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 10}),
            "Invalid TargetCaptureFailure enum value: 10");
  EXPECT_EQ(lift_failure<Utf16Range>(cases::range_left_over.bytes), cases::range_left_over.core);
  EXPECT_EQ(lift_failure<Utf16Range>(Bytes(15, 0)), "not enough bytes remaining in buffer (7 < 8)");
  EXPECT_EQ(lift_failure<AnchorAvailability>({0, 0, 0, 4}), "Invalid AnchorAvailability enum value: 4");
  EXPECT_EQ(lift_failure<ContextReach>({0, 0, 0, 2, 0}), "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lift<ContextReach>({0, 0, 0, 2}), ContextReach::anchorOnly);

  const Bytes trace_origin_5 = bytes({{0, 0, 0, 4}, {0}, {0}, {0}, {0, 0, 0, 1}, {0, 0, 0, 5}});
  EXPECT_EQ(lift_failure<InsertionTrace>(trace_origin_5), "Invalid ReliabilityOrigin enum value: 5");

  // A target id the constructor refuses fails the whole record.
  const auto refused = lift_failure<CapturedContext>(bytes({text("3F2B8C4E-1D2A-4B6C-9E8F-0A1B2C3D4E5F")}));
  EXPECT_TRUE(refused.starts_with("Lifting custom type `velunor::protocol::generated::TargetId`")) << refused;
}

}  // namespace
}  // namespace velunor::ffi::target_context_values
