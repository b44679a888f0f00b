#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/target/revalidation.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using generated::FieldState;
using generated::RequestedOperation;
using protocol::runtime::NativeText;
using protocol::text::sha256_hex;
using target::CapturedContext;
using target::ContentTier;
using target::ContextAnchor;
using target::ContextGap;
using target::ContextText;
using target::FocusChange;
using target::InsertionRoute;
using target::LiveTarget;
using target::RevalidationPlan;
using target::RevalidationRefusal;
using target::RevalidationSnapshot;
using target::RevalidationVerdict;
using target::Utf16Range;
using Refusal = RevalidationRefusal;

const generated::SessionId session =
    generated::SessionId::make(NativeText::from_text("11111111-1111-4111-8111-111111111111")).value();
const generated::ActionId action_id =
    generated::ActionId::make(NativeText::from_text("22222222-2222-4222-8222-222222222222")).value();

struct Precondition {
  Precondition(Utf16Range r, std::optional<std::string> selected = std::nullopt,
               std::optional<std::string> surrounding = std::nullopt, std::optional<std::int64_t> rev = std::nullopt)
      : range(r), selected_hash(std::move(selected)), surrounding_hash(std::move(surrounding)), revision(rev) {}
  Utf16Range range;
  std::optional<std::string> selected_hash;
  std::optional<std::string> surrounding_hash;
  std::optional<std::int64_t> revision;
};

protocol::views::action::DictationActionAnchor anchor_of(const Precondition& p, int target = 1) {
  const auto hash = [](const std::optional<std::string>& text) -> std::optional<generated::TextHash> {
    if (!text) return std::nullopt;
    return generated::TextHash::make(NativeText::from_text(*text)).value();
  };
  return {session, action_id, target_id(target),
          generated::ActionPrecondition::make(generated::SelectionRange::make(p.range.start, p.range.end).value(),
                                              p.revision, hash(p.selected_hash), hash(p.surrounding_hash))
              .value()};
}

generated::DictationAction action(RequestedOperation operation, const Precondition& p, int target = 1) {
  const auto text = generated::ActionText::make(NativeText::from_text("words")).value();
  return (operation == insert ? protocol::views::action::insert_text(anchor_of(p, target), text)
                              : protocol::views::action::replace_selection(anchor_of(p, target), text))
      .value();
}

CapturedContext caret_context(std::int64_t offset, std::string before, std::string after,
                              std::optional<std::int64_t> length) {
  CapturedContext context = CapturedContext::unanchored(target_id(1), insert, ContextGap::Kind::untrusted);
  context.anchor = ContextAnchor::caret(offset);
  context.text = length ? ContextText::captured() : ContextText::after_omitted();
  context.before = std::move(before);
  context.after = std::move(after);
  context.document_length = length;
  return context;
}

CapturedContext selection_context(Utf16Range range, std::string before, std::string selected, std::string after) {
  CapturedContext context = caret_context(0, std::move(before), std::move(after), 100);
  context.operation = replace;
  context.anchor = ContextAnchor::selection(range);
  context.selected = std::move(selected);
  return context;
}

LiveTarget live(std::vector<FocusChange> changes = {}, bool observed = false,
                InsertionRoute route = InsertionRoute::direct) {
  return LiveTarget{
      target_id(1),
      {.read_selection = true, .read_surrounding_text = true, .insert_at_caret = true, .replace_selection = true},
      route,
      {std::move(changes), observed}};
}

TEST(Revalidation, EveryRefusalBecomesItsOutcome) {
  using generated::ActionFailureReason;
  using generated::StaleReason;
  const protocol::live::ActionSubject subject{action_id, 4};
  const auto failed = [&](ActionFailureReason reason) {
    return generated::ActionResult(generated::ActionFailed::make(action_id, 4, reason).value());
  };
  const auto stale = [&](StaleReason reason) {
    return generated::ActionResult(generated::ActionStale::make(action_id, 4, reason).value());
  };
  const std::vector<generated::ActionResult> outcomes = {
      failed(ActionFailureReason::unsupportedAction),
      failed(ActionFailureReason::unsupportedAction),
      stale(StaleReason::TargetChanged),
      failed(ActionFailureReason::capabilityMissing),
      failed(ActionFailureReason::capabilityMissing),
      stale(StaleReason::SelectionChanged),
      stale(StaleReason::RevisionChanged),
      stale(StaleReason::TextChanged),
      stale(StaleReason::TextChanged),
      stale(StaleReason::TargetChanged),
      failed(ActionFailureReason::targetUnavailable),
      stale(StaleReason::TextChanged),
      failed(ActionFailureReason::permissionDenied),
      failed(ActionFailureReason::secureTarget),
      failed(ActionFailureReason::targetUnavailable),
      stale(StaleReason::SelectionChanged),
      stale(StaleReason::TextChanged),
      stale(StaleReason::TextChanged),
      failed(ActionFailureReason::capabilityMissing),
  };
  for (std::size_t code = 0; code < outcomes.size(); ++code) {
    const auto refusal = static_cast<Refusal>(code);
    EXPECT_EQ(target::result(refusal, subject), outcomes[code]) << refusal;
  }
  EXPECT_EQ(target::name(Refusal::replacementUnverifiable), "replacementUnverifiable");
  EXPECT_FALSE(target::result(Refusal::notLive, {action_id, -1}).has_value());
}

struct VerdictCase {
  std::string name;
  CapturedContext context;
  generated::DictationAction action;
  LiveTarget live;
  RevalidationVerdict verdict;
};

TEST(Revalidation, ChecksInOrderAndPlansTheTier) {
  const CapturedContext caret = caret_context(3, "abc", "def", 6);
  const CapturedContext unknown_length = caret_context(3, "abc", "", std::nullopt);
  const CapturedContext selection = selection_context({4, 9}, "one ", "two 3", " four");
  const std::string window_digest = sha256_hex("abcdef");
  const RevalidationPlan window_plan{{3, 3}, Utf16Range{0, 6}, window_digest, 6, ContentTier::window};
  CapturedContext unanchored = caret;
  unanchored.anchor = ContextAnchor::unanchored(ContextGap::Kind::rangeUnreadable);
  CapturedContext focused = caret_context(0, "", "", std::nullopt);
  focused.anchor = ContextAnchor::focused_window();
  focused.text = ContextText::omitted(ContextGap::Kind::pasteOnly);
  CapturedContext withheld_length = caret;
  withheld_length.text = ContextText::omitted(ContextGap::Kind::notRequested);
  CapturedContext withheld_unknown = withheld_length;
  withheld_unknown.document_length = std::nullopt;
  auto no_caret = live();
  no_caret.operations.insert_at_caret = false;
  auto no_read = live();
  no_read.operations.read_selection = false;
  const generated::MoveCursor move =
      generated::MoveCursor::make(session, action_id, target_id(1), anchor_of({{3, 3}}).precondition, 1).value();

  const std::vector<VerdictCase> cases = {
      {"a cursor move", caret, generated::DictationAction(move), live(), {Refusal::notLive}},
      {"another operation", caret, action(replace, {{3, 4}}), live(), {Refusal::operationMismatch}},
      {"the action names another target", caret, action(insert, {{3, 3}}, 2), live(), {Refusal::targetMismatch}},
      {"no anchor", unanchored, action(insert, {{3, 3}}), live(), {Refusal::anchorMissing}},
      {"no caret insertion", caret, action(insert, {{3, 3}}), no_caret, {Refusal::operationUnsupported}},
      {"a paste-only route inserts without a caret",
       caret,
       action(insert, {{3, 3}}),
       [&] {
         auto l = no_caret;
         l.insertion = InsertionRoute::pasteOnly;
         return l;
       }(),
       {window_plan}},
      {"a replace needs the selection read",
       selection,
       action(replace, {{4, 9}}),
       no_read,
       {Refusal::operationUnsupported}},
      {"another range", caret, action(insert, {{2, 2}}), live(), {Refusal::selectionMismatch}},
      {"a text revision",
       caret,
       action(insert, {{3, 3}, std::nullopt, std::nullopt, 1}),
       live(),
       {Refusal::revisionPresent}},
      {"another selected text",
       caret,
       action(insert, {{3, 3}, sha256_hex("x")}),
       live(),
       {Refusal::selectedTextMismatch}},
      {"the empty selection of a caret", caret, action(insert, {{3, 3}, sha256_hex("")}), live(), {window_plan}},
      {"another surrounding text",
       caret,
       action(insert, {{3, 3}, std::nullopt, sha256_hex("abc")}),
       live(),
       {Refusal::surroundingTextMismatch}},
      {"the surrounding window", caret, action(insert, {{3, 3}, std::nullopt, window_digest}), live(), {window_plan}},
      {"text changed, then focus moved",
       caret,
       action(insert, {{3, 3}}),
       live({FocusChange::textChanged, FocusChange::focusMoved}),
       {Refusal::focusChanged}},
      {"application switched",
       caret,
       action(insert, {{3, 3}}),
       live({FocusChange::applicationSwitched}),
       {Refusal::focusChanged}},
      {"application terminated",
       caret,
       action(insert, {{3, 3}}),
       live({FocusChange::applicationTerminated}),
       {Refusal::targetGone}},
      {"target destroyed after text changed",
       caret,
       action(insert, {{3, 3}}),
       live({FocusChange::textChanged, FocusChange::targetDestroyed}),
       {Refusal::targetGone}},
      {"text changed",
       caret,
       action(insert, {{3, 3}}),
       live({FocusChange::unverifiable, FocusChange::textChanged}),
       {Refusal::textChangeObserved}},
      {"unverifiable, observed, no length",
       withheld_unknown,
       action(insert, {{3, 3}}),
       live({FocusChange::unverifiable}, true),
       {RevalidationPlan{{3, 3}, std::nullopt, std::nullopt, std::nullopt, ContentTier::position}}},
      {"observed, no length",
       withheld_unknown,
       action(insert, {{3, 3}}),
       live({}, true),
       {RevalidationPlan{{3, 3}, std::nullopt, std::nullopt, std::nullopt, ContentTier::watch}}},
      {"a known length",
       withheld_length,
       action(insert, {{3, 3}}),
       live({}, true),
       {RevalidationPlan{{3, 3}, std::nullopt, std::nullopt, 6, ContentTier::length}}},
      {"text after unread still gives a window",
       unknown_length,
       action(insert, {{3, 3}}),
       live(),
       {RevalidationPlan{{3, 3}, Utf16Range{0, 3}, sha256_hex("abc"), std::nullopt, ContentTier::window}}},
      {"a replacement in a window",
       selection,
       action(replace, {{4, 9}, sha256_hex("two 3")}),
       live(),
       {RevalidationPlan{{4, 9}, Utf16Range{0, 14}, sha256_hex("one two 3 four"), 100, ContentTier::window}}},
      {"a replacement below the window tier",
       [&] {
         auto c = selection;
         c.text = ContextText::omitted(ContextGap::Kind::textUnreadable);
         return c;
       }(),
       action(replace, {{4, 9}}),
       live(),
       {Refusal::replacementUnverifiable}},
      {"a focused window on a paste-only field",
       focused,
       action(insert, {{0, 0}}),
       live({}, true, InsertionRoute::pasteOnly),
       {RevalidationPlan{{0, 0}, std::nullopt, std::nullopt, std::nullopt, ContentTier::watch}}},
      {"a focused window on a direct field",
       focused,
       action(insert, {{0, 0}}),
       live(),
       {Refusal::operationUnsupported}},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(target::revalidate(RevalidationSnapshot::of(c.context), c.action, c.live), c.verdict);
  }
}

TEST(Revalidation, DigestsCompareByteForByte) {
  RevalidationSnapshot snapshot = RevalidationSnapshot::of(caret_context(3, "abc", "def", 6));
  std::string upper = sha256_hex("");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  snapshot.selected_digest = upper;
  EXPECT_EQ(target::revalidate(snapshot, action(insert, {{3, 3}, sha256_hex("")}), live()),
            RevalidationVerdict{Refusal::selectedTextMismatch});
}

TEST(Revalidation, SnapshotCoversWhatWasRead) {
  const RevalidationSnapshot caret = RevalidationSnapshot::of(caret_context(3, "a\U0001F600", "de", 6));
  EXPECT_EQ(caret.span, (Utf16Range{0, 5}));
  EXPECT_EQ(caret.window_digest, sha256_hex("a\U0001F600de"));
  EXPECT_EQ(caret.around_digest, sha256_hex("a\U0001F600de"));
  EXPECT_EQ(caret.selected_digest, sha256_hex(""));
  EXPECT_EQ(caret.document_length, 6);

  // A text before longer than the anchor start leaves no span and no digest.
  const RevalidationSnapshot overlong = RevalidationSnapshot::of(selection_context({2, 4}, "abc", "de", ""));
  EXPECT_EQ(overlong.span, std::nullopt);
  EXPECT_EQ(overlong.window_digest, std::nullopt);
  EXPECT_EQ(overlong.selected_digest, std::nullopt);
  EXPECT_EQ(target::revalidate(overlong, action(replace, {{2, 4}}), live()),
            RevalidationVerdict{Refusal::replacementUnverifiable});

  // A caret whose text was not read keeps the empty selection's digest only.
  CapturedContext unread = caret_context(3, "", "", 6);
  unread.text = ContextText::omitted(ContextGap::Kind::notRequested);
  const RevalidationSnapshot withheld = RevalidationSnapshot::of(unread);
  EXPECT_EQ(withheld.span, std::nullopt);
  EXPECT_EQ(withheld.window_digest, std::nullopt);
  EXPECT_EQ(withheld.selected_digest, sha256_hex(""));
}

// An anchor-only grant withholds the selection: the snapshot knows only its
// digest, and that is enough to verify a replacement of exactly that text.
TEST(Revalidation, WithheldSelectionIsVerifiedByItsDigest) {
  const auto field = InMemoryField::make(desktop_target(), units("my old words here"), {3, 12});
  const CapturedContext context = read_field(*field, replace, true);
  ASSERT_EQ(context.local_selection_digest, sha256_hex("old words"));
  EXPECT_EQ(context.selection_words, 2u);
  const RevalidationSnapshot snapshot = RevalidationSnapshot::of(context);
  EXPECT_EQ(snapshot.span, (Utf16Range{3, 12}));
  EXPECT_EQ(snapshot.window_digest, snapshot.selected_digest);
  EXPECT_EQ(snapshot.around_digest, sha256_hex(""));
  EXPECT_EQ(target::revalidate(snapshot, action(replace, {{3, 12}, sha256_hex("old words")}), live()),
            (RevalidationVerdict{
                RevalidationPlan{{3, 12}, Utf16Range{3, 12}, sha256_hex("old words"), 17, ContentTier::window}}));
  EXPECT_EQ(target::revalidate(snapshot, action(replace, {{3, 12}, sha256_hex("new words")}), live()),
            RevalidationVerdict{Refusal::selectedTextMismatch});
}

TEST(Revalidation, FieldState) {
  struct Case {
    std::string name;
    CapturedContext context;
    bool text_used;
    FieldState state;
  };
  CapturedContext not_caret = caret_context(0, "", "", std::nullopt);
  not_caret.anchor = ContextAnchor::unanchored(ContextGap::Kind::selectionNotCaret);
  CapturedContext empty_selection = selection_context({5, 5}, "", "", "");
  empty_selection.document_length = std::nullopt;
  const std::vector<Case> cases = {
      {"an empty first line", caret_context(0, "", "\nmore", std::nullopt), true, FieldState::empty},
      {"a paragraph separator", caret_context(0, "", "\u2029", std::nullopt), true, FieldState::empty},
      {"the same, text not used", caret_context(0, "", "\nmore", std::nullopt), false, FieldState::hasText},
      {"text after", caret_context(0, "", "x", std::nullopt), true, FieldState::hasText},
      {"a caret beyond 0", caret_context(4, "", "", std::nullopt), true, FieldState::hasText},
      {"a known length", caret_context(0, "", "", 3), false, FieldState::hasText},
      {"a known empty document", caret_context(0, "", "", 0), true, FieldState::empty},
      {"a known empty document, text not used", caret_context(0, "", "", 0), false, FieldState::unknown},
      {"nothing known", caret_context(0, "", "", std::nullopt), true, FieldState::unknown},
      {"a selection", selection_context({1, 2}, "", "", ""), false, FieldState::hasText},
      {"an insert that met a selection", not_caret, true, FieldState::hasText},
      {"a selection with no width", empty_selection, true, FieldState::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(target::field_state(c.context, c.text_used), c.state) << c.name;
}

}  // namespace
}  // namespace velunor::session::testing
