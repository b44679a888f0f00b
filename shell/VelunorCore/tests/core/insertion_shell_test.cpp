// The core's write functions as the shell's insertion code calls them: the
// readback's chunks, the spaces around an insertion, the policy a write
// needs, the planned write, the verdict and the revalidation. The rules
// behind each answer are the core's; here the shell's half of each.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "held_ports.hpp"
#include "insertion_requests.hpp"
#include "ports/execution_ports.hpp"

namespace VelunorCore::testing::insertion_shell {

TEST(InsertionFunctions, ReadbackChunksAreAtMost16512UnitsAndEmptyForNoText) {
  const struct {
    Utf16Range range;
    std::vector<Utf16Range> chunks;
  } cases[] = {
      {{0, 16512}, {{0, 16512}}},
      {{0, 16513}, {{0, 16512}, {16512, 16513}}},
      {{40000, 40000}, {}},
      {{5, 3}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.start) + ".." + std::to_string(c.range.end));
    EXPECT_EQ(readbackChunks(c.range), c.chunks);
  }
}

TEST(InsertionFunctions, OnlyADisabledOrInvalidElementLeavesAWriteUndelivered) {
  for (const auto write : BoundaryEnumCases<WriteOutcome>::all) {
    SCOPED_TRACE(caseName(write));
    EXPECT_EQ(writeOutcomeDelivered(write),
              write != WriteOutcome::apiDisabled && write != WriteOutcome::invalidElement);
  }
}

TEST(InsertionFunctions, AVerdictBecomesAReportOfTheGivenAction) {
  EXPECT_EQ(
      insertionVerdictResult(InsertionVerdict{InsertionVerdict::unverified{UnverifiedReason::interrupted}}, kAction),
      (ActionReport{ActionReport::unverified{kAction, std::nullopt, UnverifiedReason::interrupted}}));
}

TEST(InsertionFunctions, PolicyRequirementsFollowTheEditAndTheRoute) {
  using Op = ApplicationPolicyOperation;
  const struct {
    const char* name;
    ActionEdit edit;
    Operations direct;
    Operations clipboard;
  } cases[] = {
      {"insert", ActionEdit{ActionEdit::insertText{"hello"}}, {Op::directInsert}, {Op::clipboardPaste}},
      {"replace",
       ActionEdit{ActionEdit::replaceSelection{"hello"}},
       {Op::replaceSelection},
       {Op::replaceSelection, Op::clipboardPaste}},
      {"move", ActionEdit{ActionEdit::moveCursor{2}}, {}, {}},
      {"key", ActionEdit{ActionEdit::keyCommand{AllowedCommand::newLine}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(applicationPolicyRequirements(request(c.edit), ApplicationExecutionTransport::direct), c.direct);
    EXPECT_EQ(applicationPolicyRequirements(request(c.edit), ApplicationExecutionTransport::clipboard), c.clipboard);
  }
}

// The spacing at the two ends of an inserted text, as the executors fit it
// to the text around a new insertion point.
TEST(InsertionFunctions, TheLeadingSpaceFollowsWhetherTheTextBeforeJoins) {
  const struct {
    const char* text;
    std::optional<bool> beforeJoins;
    const char* fitted;
  } cases[] = {
      {"word", false, " word"},       {"word", true, "word"},
      {"word", std::nullopt, "word"}, {" word", true, "word"},
      {" word", false, " word"},      {" word", std::nullopt, " word"},
      {"  word", true, "  word"},     {"  word", false, "  word"},
      {",word", false, ",word"},      {"\u3002word", false, "\u3002word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' joins " + (c.beforeJoins ? std::to_string(*c.beforeJoins) : "?"));
    EXPECT_EQ(fitInsertionLeading(c.text, c.beforeJoins), c.fitted);
  }
}

TEST(InsertionFunctions, TheTrailingSpaceFollowsWhetherTheTextAfterIsSetApart) {
  const struct {
    const char* text;
    std::optional<bool> afterSetsApart;
    const char* fitted;
  } cases[] = {
      {"word", true, "word "},        {"word(", true, "word("}, {"word ", true, "word "},
      {"word ", false, "word"},       {"word", false, "word"},  {"word ", std::nullopt, "word "},
      {"word", std::nullopt, "word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' apart " + (c.afterSetsApart ? std::to_string(*c.afterSetsApart) : "?"));
    EXPECT_EQ(fitInsertionTrailing(c.text, c.afterSetsApart), c.fitted);
  }
}

TEST(InsertionFunctions, TheNeighboursOfAnInsertionAreClassifiedByTheirEdges) {
  const struct {
    const char* text;
    std::optional<bool> endJoins;
    std::optional<bool> startSetsApart;
  } cases[] = {
      {"", std::nullopt, std::nullopt},
      {"word ", true, true},
      {"word", false, true},
      {"well-", true, true},
      {"-", false, false},
      {".word", false, false},
      {"(", true, false},
      {"\u65e5\u672c", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(insertionEndJoins(c.text), c.endJoins);
    EXPECT_EQ(insertionStartSetsApart(c.text), c.startSetsApart);
  }
  // As the executors chain them: "note" before the caret, "later" after it.
  const auto leading = fitInsertionLeading("hello", insertionEndJoins("note"));
  EXPECT_EQ(fitInsertionTrailing(leading, insertionStartSetsApart("later")), " hello ");
}

TEST(InsertionFunctions, PreparedTextKeepsItsLineBreaksOnlyWhereTheTargetTakesThem) {
  TargetFacts field = fieldFacts(MemoryField{});
  TargetFacts area = field;
  area.role = TargetRole::textArea;
  TargetFacts singleLine = field;
  singleLine.role = TargetRole::textField;
  TargetFacts pasteOnly = area;
  pasteOnly.insertion = InsertionRoute::pasteOnly;
  TargetFacts unnamed = area;
  unnamed.exposure.namesStringForRange = false;

  const auto typed = [](const char* text) { return request(ActionEdit{ActionEdit::insertText{text}}); };
  const struct {
    const char* name;
    InsertionRequest action;
    TargetFacts facts;
    bool terminal;
    std::optional<InsertionRequest> prepared;
  } cases[] = {
      {"single line", typed("a\r\nb"), singleLine, false, typed("a b")},
      {"text area", typed("a\r\nb"), area, false, typed("a\r\nb")},
      {"terminal", typed("a\r\nb"), area, true, typed("a b")},
      {"paste only", typed("a\nb"), pasteOnly, false, typed("a b")},
      {"no string for range", typed("a\u2028b"), unnamed, false, typed("a b")},
      {"control character", typed("a\ab"), area, false, std::nullopt},
      {"replacement", request(ActionEdit{ActionEdit::replaceSelection{"a\rb"}}), singleLine, false,
       request(ActionEdit{ActionEdit::replaceSelection{"a b"}})},
      {"move", request(ActionEdit{ActionEdit::moveCursor{2}}), singleLine, false,
       request(ActionEdit{ActionEdit::moveCursor{2}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insertionTextPrepare(c.action, c.facts, c.terminal), c.prepared);
  }
}

TEST(InsertionFunctions, AFreshTraceHoldsOnlyTheTierAndTheOperation) {
  const auto fresh = [](ContentTier tier, RequestedOperation operation) {
    return InsertionTrace{tier,
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          ReliabilityLengthCheck::notChecked,
                          ReliabilityOrigin::notChecked,
                          ReliabilityCaretCheck::unread,
                          0,
                          0,
                          0,
                          false,
                          operation,
                          false,
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
  };
  const struct {
    ContentTier tier;
    ActionEdit edit;
    InsertionTrace trace;
  } cases[] = {
      {ContentTier::watch, ActionEdit{ActionEdit::replaceSelection{"hello"}},
       fresh(ContentTier::watch, RequestedOperation::replaceSelection)},
      {ContentTier::window, ActionEdit{ActionEdit::insertText{"hello"}},
       fresh(ContentTier::window, RequestedOperation::insert)},
      {ContentTier::position, ActionEdit{ActionEdit::moveCursor{1}},
       fresh(ContentTier::position, RequestedOperation::insert)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.tier));
    EXPECT_EQ(insertionTrace(c.tier, request(c.edit)), c.trace);
  }
}

// A direct write planned over "hello world": an insertion at its end, or a
// replacement of "world".
struct WritePlanning {
  static DirectTarget target(InsertionRoute route, bool clipboard = false) {
    return DirectTarget{FieldTarget::kTargetId, route, TargetRole::textArea, clipboard};
  }
  static ReadbackAnchor anchor(Utf16Range range, ContentTier tier = ContentTier::window) {
    return ReadbackAnchor{kAction,
                          FieldTarget::kTargetId,
                          range,
                          Utf16Range{0, 11},
                          textSha256Hex("hello world"),
                          textSha256Hex(range.end > range.start ? "hello " : "hello world"),
                          textSha256Hex(range.end > range.start ? "world" : ""),
                          11,
                          tier};
  }
  static InsertionRequest replacing(SelectionRange selection) {
    auto action = request(ActionEdit{ActionEdit::replaceSelection{"there"}});
    action.anchor.precondition.selectionRange = selection;
    return action;
  }
  static std::optional<ActionFailureReason> refusal(const WritePlan& plan) {
    const auto* refused = std::get_if<WritePlan::refused>(&plan.value);
    if (refused == nullptr) return std::nullopt;
    return refused->reason;
  }
};

TEST(InsertionFunctions, APlannedWriteIsRefusedByTheFirstCheckThatFails) {
  using P = WritePlanning;
  const Utf16Range caret{11, 11};
  auto otherAction = P::anchor(caret);
  otherAction.actionId = kOther;
  auto otherTarget = P::target(InsertionRoute::direct);
  otherTarget.targetId = "00000000-0000-4000-8000-000000000002";
  auto elsewhere = P::anchor(caret);
  elsewhere.targetId = otherTarget.targetId;
  const struct {
    const char* name;
    InsertionRequest action;
    DirectTarget target;
    ReadbackAnchor anchor;
    std::optional<ActionFailureReason> refused;
  } cases[] = {
      {"move, whatever the target", request(ActionEdit{ActionEdit::moveCursor{1}}),
       P::target(InsertionRoute::pasteOnly), otherAction, ActionFailureReason::unsupportedAction},
      {"paste only, whatever the anchor", inserting(), P::target(InsertionRoute::pasteOnly), otherAction,
       ActionFailureReason::capabilityMissing},
      {"clipboard editor without the clipboard", inserting(), P::target(InsertionRoute::clipboardEditor), otherAction,
       ActionFailureReason::capabilityMissing},
      {"another action", inserting(), P::target(InsertionRoute::direct), otherAction,
       ActionFailureReason::executionFailed},
      {"another target", inserting(), otherTarget, P::anchor(caret), ActionFailureReason::executionFailed},
      {"planned for another target", inserting(), otherTarget, elsewhere, ActionFailureReason::executionFailed},
      {"an insertion over a range", inserting(), P::target(InsertionRoute::direct), P::anchor({3, 5}),
       ActionFailureReason::unsupportedAction},
      {"a replacement at a caret", P::replacing({3, 5}), P::target(InsertionRoute::direct), P::anchor({3, 3}),
       ActionFailureReason::unsupportedAction},
      {"a replacement of another range", P::replacing({3, 5}), P::target(InsertionRoute::direct), P::anchor({3, 6}),
       ActionFailureReason::executionFailed},
      {"a replacement that cannot be read back", P::replacing({6, 11}), P::target(InsertionRoute::direct),
       P::anchor({6, 11}, ContentTier::length), ActionFailureReason::capabilityMissing},
      {"an insertion", inserting(), P::target(InsertionRoute::direct), P::anchor(caret), std::nullopt},
      {"through the clipboard editor", inserting(), P::target(InsertionRoute::clipboardEditor, true), P::anchor(caret),
       std::nullopt},
      {"a replacement", P::replacing({6, 11}), P::target(InsertionRoute::direct), P::anchor({6, 11}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto trace = insertionTrace(ContentTier::window, c.action);
    EXPECT_EQ(P::refusal(insertionPlanWrite(c.action, c.target, c.anchor, trace)), c.refused);
  }
}

TEST(InsertionFunctions, APlannedWriteCarriesTheTextAndWhatTheFieldHeldBefore) {
  using P = WritePlanning;
  auto empty = P::anchor({0, 0});
  empty.span = Utf16Range{0, 0};
  empty.windowDigest = empty.aroundDigest = textSha256Hex("");
  empty.documentLength = 0;
  auto lineBreak = P::anchor({0, 0});
  lineBreak.span = Utf16Range{0, 1};
  lineBreak.windowDigest = lineBreak.aroundDigest = textSha256Hex("\n");
  lineBreak.documentLength = 1;
  const struct {
    const char* name;
    InsertionRequest action;
    ReadbackAnchor anchor;
    RequestedOperation operation;
    ReliabilityOrigin origin;
  } cases[] = {
      {"into an empty field", inserting(), empty, RequestedOperation::insert, ReliabilityOrigin::empty},
      {"before a lone line break", inserting(), lineBreak, RequestedOperation::insert,
       ReliabilityOrigin::lineBreakOnly},
      {"after text", inserting(), P::anchor({11, 11}), RequestedOperation::insert, ReliabilityOrigin::other},
      {"over a selection", P::replacing({6, 11}), P::anchor({6, 11}), RequestedOperation::replaceSelection,
       ReliabilityOrigin::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto trace = insertionTrace(ContentTier::window, c.action);
    const auto plan = insertionPlanWrite(c.action, P::target(InsertionRoute::direct), c.anchor, trace);
    const auto* write = std::get_if<WritePlan::write>(&plan.value);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->planned.operation, c.operation);
    const std::string text = c.operation == RequestedOperation::insert ? "hello" : "there";
    EXPECT_EQ(write->planned.text, text);
    EXPECT_EQ(write->planned.inserted, std::vector<std::uint16_t>(text.begin(), text.end()));
    EXPECT_EQ(write->planned.reach.caret, c.anchor.range.start);
    EXPECT_EQ(write->planned.reach.replaced, c.anchor.range.end - c.anchor.range.start);
    auto expected = trace;
    expected.origin = c.origin;
    EXPECT_EQ(write->trace, expected) << "only the origin changes";
  }
}

TEST(InsertionFunctions, AVerdictWeighsTheWriteOutcomeWithItsReadback) {
  using V = InsertionVerdict;
  const Readback matches{Readback::matches{}};
  const Readback unchanged{Readback::unchanged{}};
  const Readback differs{Readback::differs{}};
  const V noReadback{V::unverified{UnverifiedReason::noReadback}};
  const struct {
    WriteOutcome write;
    Readback readback;
    V verdict;
  } cases[] = {
      {WriteOutcome::apiDisabled, matches, V{V::failed{ActionFailureReason::permissionDenied}}},
      {WriteOutcome::invalidElement, matches, V{V::failed{ActionFailureReason::targetUnavailable}}},
      {WriteOutcome::accepted, matches, V{V::applied{}}},
      {WriteOutcome::notImplemented, matches, V{V::applied{}}},
      {WriteOutcome::cannotComplete, unchanged, V{V::unverified{UnverifiedReason::interrupted}}},
      {WriteOutcome::accepted, differs, noReadback},
      {WriteOutcome::attributeUnsupported, unchanged, V{V::failed{ActionFailureReason::capabilityMissing}}},
      {WriteOutcome::notImplemented, unchanged, V{V::failed{ActionFailureReason::capabilityMissing}}},
      {WriteOutcome::illegalArgument, unchanged, V{V::failed{ActionFailureReason::executionFailed}}},
      {WriteOutcome::accepted, unchanged, noReadback},
      {WriteOutcome::other, Readback{Readback::unavailable{ReadbackGap::textUnreadable}}, noReadback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(caseName(c.write)) + " read back as case " + std::to_string(c.readback.value.index()));
    EXPECT_EQ(insertionVerdictOf(c.write, c.readback), c.verdict);
  }
}

// A refused write that left the field as it was may be handed back for
// another route, but only when it inserted: a replacement is never retried.
TEST(InsertionFunctions, ARefusedWriteThatLeftTheFieldUnchangedIsToldApart) {
  const auto traced = [](std::optional<WriteOutcome> write, std::optional<Readback> readback,
                         RequestedOperation operation) {
    auto trace = insertionTrace(ContentTier::length, inserting());
    trace.write = write;
    trace.readback = readback;
    trace.operation = operation;
    return trace;
  };
  const Readback unchanged{Readback::unchanged{}};
  const auto insert = RequestedOperation::insert;
  const struct {
    const char* name;
    InsertionTrace trace;
    bool refusedUnchanged;
    bool handsBack;
  } cases[] = {
      {"not implemented, unchanged", traced(WriteOutcome::notImplemented, unchanged, insert), true, true},
      {"unsupported, unchanged", traced(WriteOutcome::attributeUnsupported, unchanged, insert), true, true},
      {"a replacement", traced(WriteOutcome::notImplemented, unchanged, RequestedOperation::replaceSelection), true,
       false},
      {"not read back", traced(WriteOutcome::attributeUnsupported, std::nullopt, insert), false, false},
      {"no write", traced(std::nullopt, unchanged, insert), false, false},
      {"accepted", traced(WriteOutcome::accepted, unchanged, insert), false, false},
      {"read back matching", traced(WriteOutcome::notImplemented, Readback{Readback::matches{}}, insert), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insertionRefusedUnchanged(c.trace), c.refusedUnchanged);
    EXPECT_EQ(insertionHandsBackClaim(c.trace), c.handsBack);
  }
}

// A caret at 5 in "hello world", captured with its window; the request
// planned there with no digests or revision; the same element found live,
// observed and unchanged.
struct Revalidation {
  RevalidationSnapshot snapshot{FieldTarget::kTargetId,
                                RequestedOperation::insert,
                                ContextAnchor{ContextAnchor::caret{5}},
                                Utf16Range{0, 11},
                                textSha256Hex("hello world"),
                                textSha256Hex(""),
                                textSha256Hex("hello world"),
                                11};
  InsertionRequest action = at(ActionEdit{ActionEdit::insertText{"hello"}}, {5, 5});
  LiveTarget live{FieldTarget::kTargetId, SupportedOperations{true, true, true, true}, InsertionRoute::direct,
                  TargetSignals{{}, true}};

  static InsertionRequest at(ActionEdit edit, SelectionRange selection) {
    auto made = request(std::move(edit));
    made.anchor.precondition.selectionRange = selection;
    return made;
  }
  // A selection of 2 to 6 ("llo ") to be replaced.
  void replacing() {
    snapshot.operation = RequestedOperation::replaceSelection;
    snapshot.anchor = ContextAnchor{ContextAnchor::selection{Utf16Range{2, 6}}};
    snapshot.selectedDigest = textSha256Hex("llo ");
    snapshot.aroundDigest = textSha256Hex(
        "hewor"
        "ld");
    action = at(ActionEdit{ActionEdit::replaceSelection{"hello"}}, {2, 6});
  }
  void withoutWindow() {
    snapshot.span.reset();
    snapshot.windowDigest.reset();
    snapshot.aroundDigest.reset();
  }
};

RevalidationVerdict planned(Utf16Range range, std::optional<Utf16Range> span, std::optional<std::string> digest,
                            std::optional<std::int64_t> length, ContentTier tier) {
  return RevalidationVerdict{RevalidationVerdict::planned{RevalidationPlan{range, span, digest, length, tier}}};
}
RevalidationVerdict refused(RevalidationRefusal refusal) {
  return RevalidationVerdict{RevalidationVerdict::refused{refusal}};
}

TEST(InsertionFunctions, RevalidationPlansTheWriteOrNamesTheFirstRefusal) {
  using R = RevalidationRefusal;
  using FC = FocusChange;
  const auto window = textSha256Hex("hello world");
  const struct {
    const char* name;
    std::function<void(Revalidation&)> change;
    RevalidationVerdict verdict;
  } cases[] = {
      {"unchanged", [](auto&) {}, planned({5, 5}, Utf16Range{0, 11}, window, 11, ContentTier::window)},
      {"no window, a length", [](auto& r) { r.withoutWindow(); },
       planned({5, 5}, std::nullopt, std::nullopt, 11, ContentTier::length)},
      {"no window, no length, observed",
       [](auto& r) {
         r.withoutWindow();
         r.snapshot.documentLength.reset();
       },
       planned({5, 5}, std::nullopt, std::nullopt, std::nullopt, ContentTier::watch)},
      {"no window, no length, unverifiable",
       [](auto& r) {
         r.withoutWindow();
         r.snapshot.documentLength.reset();
         r.live.signals.changes = {FC::unverifiable};
       },
       planned({5, 5}, std::nullopt, std::nullopt, std::nullopt, ContentTier::position)},
      {"a move", [](auto& r) { r.action = request(ActionEdit{ActionEdit::moveCursor{1}}); }, refused(R::notLive)},
      {"a replacement of an insert's capture",
       [](auto& r) {
         r.action = Revalidation::at(ActionEdit{ActionEdit::replaceSelection{"hello"}}, {2, 6});
       },
       refused(R::operationMismatch)},
      {"another element", [](auto& r) { r.live.targetId = "00000000-0000-4000-8000-000000000002"; },
       refused(R::targetMismatch)},
      {"no caret insertion", [](auto& r) { r.live.operations.insertAtCaret = false; },
       refused(R::operationUnsupported)},
      {"paste only without caret insertion",
       [](auto& r) {
         r.live.operations.insertAtCaret = false;
         r.live.insertion = InsertionRoute::pasteOnly;
       },
       planned({5, 5}, Utf16Range{0, 11}, window, 11, ContentTier::window)},
      {"unanchored",
       [](auto& r) {
         r.snapshot.anchor = ContextAnchor{ContextAnchor::unanchored{ContextGap{ContextGap::notRequested{}}}};
       },
       refused(R::anchorMissing)},
      {"another caret",
       [](auto& r) {
         r.action = Revalidation::at(ActionEdit{ActionEdit::insertText{"hello"}}, {4, 4});
       },
       refused(R::selectionMismatch)},
      {"a revision with matching digests",
       [](auto& r) {
         auto& precondition = r.action.anchor.precondition;
         precondition.contextRevision = 3;
         precondition.selectedTextHash = r.snapshot.selectedDigest;
         precondition.surroundingTextHash = r.snapshot.windowDigest;
       },
       refused(R::revisionPresent)},
      {"another selected text", [](auto& r) { r.action.anchor.precondition.selectedTextHash = textSha256Hex("x"); },
       refused(R::selectedTextMismatch)},
      {"selected digest, none captured",
       [](auto& r) {
         r.action.anchor.precondition.selectedTextHash = textSha256Hex("");
         r.snapshot.selectedDigest.reset();
       },
       refused(R::selectedTextMismatch)},
      {"other surroundings", [](auto& r) { r.action.anchor.precondition.surroundingTextHash = textSha256Hex("hello"); },
       refused(R::surroundingTextMismatch)},
      {"matching digests",
       [](auto& r) {
         r.action.anchor.precondition.selectedTextHash = r.snapshot.selectedDigest;
         r.action.anchor.precondition.surroundingTextHash = r.snapshot.windowDigest;
       },
       planned({5, 5}, Utf16Range{0, 11}, window, 11, ContentTier::window)},
      {"typed, then focus moved",
       [](auto& r) {
         r.live.signals.changes = {FC::textChanged, FC::focusMoved};
       },
       refused(R::focusChanged)},
      {"application switched", [](auto& r) { r.live.signals.changes = {FC::applicationSwitched}; },
       refused(R::focusChanged)},
      {"typed", [](auto& r) { r.live.signals.changes = {FC::textChanged}; }, refused(R::textChangeObserved)},
      {"application quit", [](auto& r) { r.live.signals.changes = {FC::applicationTerminated}; },
       refused(R::targetGone)},
      {"destroyed, then focus moved",
       [](auto& r) {
         r.live.signals.changes = {FC::targetDestroyed, FC::focusMoved};
       },
       refused(R::targetGone)},
      {"a replacement", [](auto& r) { r.replacing(); },
       planned({2, 6}, Utf16Range{0, 11}, window, 11, ContentTier::window)},
      {"a replacement without a window",
       [](auto& r) {
         r.replacing();
         r.withoutWindow();
       },
       refused(R::replacementUnverifiable)},
      {"a replacement the element cannot read",
       [](auto& r) {
         r.replacing();
         r.live.operations.readSelection = false;
       },
       refused(R::operationUnsupported)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Revalidation r;
    c.change(r);
    EXPECT_EQ(revalidate(r.snapshot, r.action, r.live), c.verdict);
  }
}

TEST(InsertionFunctions, OnlyAPasteOnlyElementTakesAnInsertIntoTheFocusedWindow) {
  Revalidation r;
  r.snapshot.anchor = ContextAnchor{ContextAnchor::focusedWindow{}};
  r.withoutWindow();
  r.snapshot.selectedDigest.reset();
  r.action = Revalidation::at(ActionEdit{ActionEdit::insertText{"hello"}}, {0, 0});
  r.live.insertion = InsertionRoute::pasteOnly;
  EXPECT_EQ(revalidate(r.snapshot, r.action, r.live),
            planned({0, 0}, std::nullopt, std::nullopt, 11, ContentTier::length));
  r.live.insertion = InsertionRoute::direct;
  EXPECT_EQ(revalidate(r.snapshot, r.action, r.live), refused(RevalidationRefusal::operationUnsupported));
}

// The recheck made just before a write refuses it when the field went away,
// cannot be read, changed shape or turned secure; a verdict that merely
// cannot classify the field lets the write go on.
TEST(InsertionFunctions, ARecheckRefusesWhatItFoundGoneUnreadableOrSecure) {
  using R = RevalidationRefusal;
  using F = TargetCaptureFailure;
  const auto unknown = [](UnknownSecureReason reason) { return SecureVerdict{SecureVerdict::unknown{reason}}; };
  const auto failed = [&](F failure) {
    return unknown(UnknownSecureReason{UnknownSecureReason::captureFailed{failure}});
  };
  const struct {
    const char* name;
    SecureVerdict verdict;
    std::optional<R> refusal;
  } cases[] = {
      {"untrusted", failed(F::untrusted), R::untrusted},
      {"accessibility disabled", failed(F::accessibilityDisabled), R::untrusted},
      {"no focused application", failed(F::noFocusedApplication), R::unresponsive},
      {"no focused element", failed(F::noFocusedElement), R::unresponsive},
      {"unidentified application", failed(F::unidentifiedApplication), R::unresponsive},
      {"unresponsive", failed(F::unresponsive), R::unresponsive},
      {"unreadable", failed(F::unreadable), R::unresponsive},
      {"application policy", failed(F::applicationPolicy), R::unresponsive},
      {"element gone", failed(F::elementGone), R::targetGone},
      {"shape changed", unknown(UnknownSecureReason{UnknownSecureReason::shapeChanged{}}), R::focusChanged},
      {"secure event input", unknown(UnknownSecureReason{UnknownSecureReason::secureEventInput{}}), std::nullopt},
      {"unclassified role", unknown(UnknownSecureReason{UnknownSecureReason::unclassifiedRole{}}), std::nullopt},
      {"web content", unknown(UnknownSecureReason{UnknownSecureReason::webContentUnverified{}}), std::nullopt},
      {"text hidden", unknown(UnknownSecureReason{UnknownSecureReason::textHidden{}}), std::nullopt},
      {"not secure", SecureVerdict{SecureVerdict::notSecure{}}, std::nullopt},
      {"secure", SecureVerdict{SecureVerdict::secure{SecureEvidence::secureSubrole}}, R::secure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(revalidationRecheckRefusal(c.verdict), c.refusal);
  }
}

}  // namespace VelunorCore::testing::insertion_shell
