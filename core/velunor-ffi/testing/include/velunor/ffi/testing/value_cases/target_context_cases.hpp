#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/target_context.hpp"

// The focused field's context, readback, revalidation and facts.
namespace velunor::ffi::value_cases::target_context {

inline constexpr std::string_view target_text = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";

// A small signed 64-bit integer's eight bytes.
inline Bytes small(std::uint8_t low) { return {0, 0, 0, 0, 0, 0, 0, low}; }

inline const Bytes anchor_caret_12 = bytes({{0, 0, 0, 1}, small(12)});
inline const Bytes anchor_focused_window{0, 0, 0, 3};
inline const Bytes anchor_selection_2_5 = bytes({{0, 0, 0, 2}, small(2), small(5)});
// An omitted text whose gap is noAnchor carries the anchor gap's number
// after the gap's own.
inline const Bytes text_omitted_withheld{0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 6};
inline const Bytes gap_secure_recheck_subrole{0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 1};
inline const Bytes gap_bounds_violated{0, 0, 0, 20};
inline const Bytes secure_unknown_shape_changed{0, 0, 0, 3, 0, 0, 0, 6};
inline const Bytes anchor_unavailable_withheld{0, 0, 0, 3, 0, 0, 0, 6};
inline const Bytes readback_unconfirmed{0, 0, 0, 4, 0, 0, 0, 6};
inline const Bytes verdict_failed_target_unavailable{0, 0, 0, 2, 0, 0, 0, 4};
inline const Bytes verdict_unverified_interrupted{0, 0, 0, 3, 0, 0, 0, 3};
inline const Bytes range_minus_1_7 = bytes({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, small(7)});

// An insert at the caret 3 with captured text: empty before, selected and
// after are three zero lengths.
inline const Bytes captured_at_caret = bytes({text(target_text),
                                              {0, 0, 0, 1},
                                              {0, 0, 0, 1},
                                              small(3),
                                              {0, 0, 0, 1},
                                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                              {0, 0, 0}});
inline const Bytes context_target_not_settable =
    bytes({text(target_text), {1}, {0, 0, 0, 3, 0, 0, 0, 5}, {0, 0, 1, 1, 0}});

// Tier position, six absent tags, lengths notChecked, origin notChecked,
// caret unread, counters 1 2 3, operation insert.
inline const Bytes trace_bare = bytes({{0, 0, 0, 4},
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
                                       {0}});

inline const Bytes revalidation_planned =
    bytes({{0, 0, 0, 1}, small(1), small(4), {0}, {1, 0, 0, 0, 1, 'w'}, {1}, small(10), {0, 0, 0, 2}});
inline const Bytes revalidation_replacement_unverifiable{0, 0, 0, 2, 0, 0, 0, 19};
inline const Bytes read_bounds_1_2_3_4 = bytes({small(1), small(2), small(3), small(4)});
inline const Bytes live_target =
    bytes({text(target_text), {1, 0, 1, 0}, {0, 0, 0, 3}, {0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6}, {1}});
// An empty change list is the count 0 and the boolean.
inline const Bytes signals_none{0, 0, 0, 0, 0};

// focusedWindow is the number 2 alone; the revision is always 1.
inline const Bytes facts = bytes({{0, 0, 0, 1, 'b'},
                                  {0, 0, 0, 5},
                                  {1},
                                  {0, 0, 0, 1},
                                  {1, 1, 0, 0},
                                  {0, 0, 0, 2},
                                  {0, 0, 0, 1},
                                  {0, 1, 0, 0, 1},
                                  {0, 0, 0, 2},
                                  {1, 0, 0, 0, 1, 0, 0, 0, 12}});
inline const Bytes shape_web_area_secure{0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 3};
inline const Bytes comparison_changed_untrusted{0, 0, 0, 2, 0, 0, 0, 8};
// The three absent digests are three 0 bytes between the span and the
// document length.
inline const Bytes snapshot =
    bytes({text(target_text), {0, 0, 0, 2}, {0, 0, 0, 1}, small(1), {1}, small(0), small(2), {0, 0, 0}, {1}, small(5)});

// Operation 3 fails before the anchor is read.
inline const RefusedRead captured_bad_operation{bytes({text(target_text), {0, 0, 0, 3}}),
                                                "Invalid RequestedOperation enum value: 3", refusal::shell_bad_case};
inline const RefusedRead readback_bad_gap{
    {0, 0, 0, 4, 0, 0, 0, 7}, "Invalid ReadbackGap enum value: 7", refusal::shell_bad_case};
inline const RefusedRead range_left_over{Bytes(17, 0), refusal::core_left_over_one, refusal::shell_left_over};

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  const std::string target{target_text};

  // Anchors, gaps and verdicts.
  check(ContextAnchor{ContextAnchor::caret{12}}, anchor_caret_12);
  check(ContextAnchor{ContextAnchor::focusedWindow{}}, anchor_focused_window);
  check(ContextAnchor{ContextAnchor::selection{Utf16Range{2, 5}}}, anchor_selection_2_5);
  check(ContextText{ContextText::omitted{ContextGap{ContextGap::noAnchor{AnchorGap::withheld}}}},
        text_omitted_withheld);
  check(ContextText{ContextText::afterOmitted{}}, Bytes{0, 0, 0, 2});
  check(ContextGap{ContextGap::secureRecheck{SecureVerdict{SecureVerdict::secure{SecureEvidence::secureSubrole}}}},
        gap_secure_recheck_subrole);
  check(ContextGap{ContextGap::boundsViolated{}}, gap_bounds_violated);
  check(SecureVerdict{SecureVerdict::notSecure{}}, Bytes{0, 0, 0, 1});
  check(SecureVerdict{SecureVerdict::unknown{UnknownSecureReason{UnknownSecureReason::shapeChanged{}}}},
        secure_unknown_shape_changed);
  check(AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::withheld}}, anchor_unavailable_withheld);
  check(AnchorAvailability{AnchorAvailability::focusedWindow{}}, Bytes{0, 0, 0, 2});
  check(Readback{Readback::unavailable{ReadbackGap::unconfirmed}}, readback_unconfirmed);
  check(InsertionVerdict{InsertionVerdict::failed{ActionFailureReason::targetUnavailable}},
        verdict_failed_target_unavailable);
  check(InsertionVerdict{InsertionVerdict::unverified{UnverifiedReason::interrupted}}, verdict_unverified_interrupted);
  check(InsertionVerdict{InsertionVerdict::applied{}}, Bytes{0, 0, 0, 1});
  check(Utf16Range{-1, 7}, range_minus_1_7);

  // The captured context and the context's target.
  CapturedContext context{target,
                          RequestedOperation::insert,
                          ContextAnchor{ContextAnchor::caret{3}},
                          ContextText{ContextText::captured{}},
                          "",
                          "",
                          "",
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
  check(context, captured_at_caret);
  context.before = "ab";
  context.documentLength = 9;
  context.localSelectionDigest = "d";
  context.selectionWords = 2;
  check(context, bytes({text(target_text),
                        {0, 0, 0, 1},
                        {0, 0, 0, 1},
                        small(3),
                        {0, 0, 0, 1},
                        {0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0},
                        {1},
                        small(9),
                        {1, 0, 0, 0, 1, 'd'},
                        {1, 0, 0, 0, 2}}));
  check(ContextTarget{target, true, AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::notSettable}}, false,
                      false, true, true, false},
        context_target_not_settable);

  // The insertion trace with every optional absent.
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
  check(trace, trace_bare);

  // Revalidation, bounds and the live target.
  check(RevalidationVerdict{RevalidationVerdict::planned{
            RevalidationPlan{Utf16Range{1, 4}, std::nullopt, "w", 10, ContentTier::length}}},
        revalidation_planned);
  check(RevalidationVerdict{RevalidationVerdict::refused{RevalidationRefusal::replacementUnverifiable}},
        revalidation_replacement_unverifiable);
  check(RevalidationVerdict{RevalidationVerdict::refused{RevalidationRefusal::notLive}}, Bytes{0, 0, 0, 2, 0, 0, 0, 1});
  check(ContextReadBounds{1, 2, 3, 4}, read_bounds_1_2_3_4);
  check(LiveTarget{target, SupportedOperations{true, false, true, false}, InsertionRoute::clipboardEditor,
                   TargetSignals{{FocusChange::textChanged, FocusChange::unverifiable}, true}},
        live_target);
  check(TargetSignals{{}, false}, signals_none);
  check(ContextReach::anchorOnly, Bytes{0, 0, 0, 2});

  // The target's facts, shapes, comparisons and snapshots.
  TargetFacts target_facts{"b",
                           TargetRole::webContent,
                           true,
                           SecureHint::secureSubrole,
                           SupportedOperations{true, true, false, false},
                           AnchorAvailability{AnchorAvailability::focusedWindow{}},
                           RevisionAvailability::unavailable,
                           TextExposure{false, true, false, false, true},
                           InsertionRoute::pasteOnly,
                           KeyboardContext{IosKeyboardType::default_, IosReturnKeyKind::continue_}};
  check(target_facts, facts);
  target_facts.anchor = AnchorAvailability{AnchorAvailability::unavailable{AnchorGap::withheld}};
  target_facts.keyboard.reset();
  check(target_facts, bytes({{0, 0, 0, 1, 'b'},
                             {0, 0, 0, 5},
                             {1},
                             {0, 0, 0, 1},
                             {1, 1, 0, 0},
                             {0, 0, 0, 3, 0, 0, 0, 6},
                             {0, 0, 0, 1},
                             {0, 1, 0, 0, 1},
                             {0, 0, 0, 2},
                             {0}}));
  check(TargetShape{SecureHint::unclassified, ElementShape{ElementRole::webArea, ElementSubrole::secureTextField}},
        shape_web_area_secure);
  check(TargetComparison{TargetComparison::changed{TargetChange::untrusted}}, comparison_changed_untrusted);
  check(TargetComparison{TargetComparison::same{}}, Bytes{0, 0, 0, 1});
  check(RevalidationSnapshot{target, RequestedOperation::replaceSelection, ContextAnchor{ContextAnchor::caret{1}},
                             Utf16Range{0, 2}, std::nullopt, std::nullopt, std::nullopt, 5},
        snapshot);
};

}  // namespace velunor::ffi::value_cases::target_context
