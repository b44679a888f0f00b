#include "velunor/session/execution/direct_write.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/views/action.hpp"

namespace velunor::session::testing {
namespace {
namespace direct_write_cases {

namespace generated = protocol::generated;
using namespace execution::readback;
using generated::ActionFailureReason;
using generated::UnverifiedReason;
using protocol::runtime::NativeText;
using target::ContentTier;
using target::Utf16Range;

// The field as the shell would read it back, after the write.
struct ScriptedReads final : ReadbackReads {
  std::u16string document;
  std::optional<Utf16Range> selection;
  target::SecureVerdict verdict = target::SecureVerdict::not_secure();
  bool detail = false;
  // Units missing from every chunk answered.
  std::size_t short_by = 0;
  std::vector<Utf16Range> text_calls;

  target::SecureVerdict recheck() override { return verdict; }
  bool same_identity() override { return true; }
  std::optional<std::int64_t> document_length() override { return static_cast<std::int64_t>(document.size()); }
  std::optional<std::u16string> text(Utf16Range range) override {
    text_calls.push_back(range);
    if (range.start < 0 || range.end > static_cast<std::int64_t>(document.size())) return std::nullopt;
    std::u16string units =
        document.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start));
    units.resize(units.size() - std::min(short_by, units.size()));
    return units;
  }
  std::optional<Utf16Range> selected_range() override { return selection; }
  bool detail_on() override { return detail; }
};

const generated::ActionId& action_id = test_action_id();

generated::DictationAction action_at(Utf16Range range, std::string_view text) {
  return text_action_at(range.start, range.end, text);
}

// A 30-unit document, its window [5, 25) read around the caret at 10.
struct Scenario {
  std::u16string before = u"0123456789abcdefghijklmnopqrst";
  Utf16Range range{10, 10};
  Utf16Range span{5, 25};
  ContentTier tier = ContentTier::window;
  DirectTarget target{target_id(1), target::InsertionRoute::direct, generated::TargetRole::textField, false};
  InsertionTrace trace;
  ReadbackExtraRead extra;

  ReadbackAnchor anchor() const {
    const std::u16string window =
        before.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start));
    std::u16string around = window;
    around.erase(static_cast<std::size_t>(range.start - span.start), static_cast<std::size_t>(range.end - range.start));
    const std::u16string selected =
        before.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start));
    return {action_id,
            target_id(1),
            range,
            span,
            digest(window),
            digest(around),
            range.start == range.end ? std::nullopt : digest(selected),
            static_cast<std::int64_t>(before.size()),
            tier};
  }

  DirectWrite plan(std::string_view text) {
    trace.tier = tier;
    const WritePlan planned = direct::plan_write(action_at(range, text), target, anchor(), trace);
    const auto* write = std::get_if<WritePlan::Write>(&planned.value);
    EXPECT_NE(write, nullptr) << "refused";
    // The plan hands back the trace as planning left it, origin included.
    EXPECT_EQ(write->trace.origin, trace.origin);
    EXPECT_EQ(write->trace.tier, tier);
    return write->write;
  }

  // The document with the range replaced by the text.
  std::u16string written(std::u16string_view text) const {
    std::u16string after = before;
    after.replace(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start), text);
    return after;
  }
};

TEST(DirectWrite, PlanRefusals) {
  Scenario s;
  const auto anchor = s.anchor();
  const auto insert = action_at({10, 10}, "VWXYZ");
  const generated::DictationAction move =
      generated::MoveCursor::make(protocol::views::action::anchor(insert).session_id, action_id, target_id(1),
                                  protocol::views::action::anchor(insert).precondition, 2)
          .value();
  DirectTarget paste_only = s.target;
  paste_only.insertion = target::InsertionRoute::pasteOnly;
  DirectTarget editor_without_clipboard = s.target;
  editor_without_clipboard.insertion = target::InsertionRoute::clipboardEditor;
  DirectTarget other_target = s.target;
  other_target.target_id = target_id(2);
  ReadbackAnchor other_action = anchor;
  other_action.action_id =
      generated::ActionId::make(NativeText::from_text("33333333-3333-4333-8333-333333333333")).value();
  ReadbackAnchor replacing_anchor = anchor;
  replacing_anchor.range = {10, 12};
  ReadbackAnchor moved_selection = anchor;
  moved_selection.range = {11, 13};
  ReadbackAnchor length_tier = anchor;
  length_tier.range = {10, 12};
  length_tier.tier = ContentTier::length;
  const auto replace = action_at({10, 12}, "VW");
  struct Case {
    const char* name;
    generated::DictationAction action;
    DirectTarget target;
    ReadbackAnchor anchor;
    ActionFailureReason expected;
  };
  const std::vector<Case> cases = {
      {"cursor move", move, s.target, anchor, ActionFailureReason::unsupportedAction},
      {"paste only", insert, paste_only, anchor, ActionFailureReason::capabilityMissing},
      {"clipboard editor without clipboard", insert, editor_without_clipboard, anchor,
       ActionFailureReason::capabilityMissing},
      {"another action", insert, s.target, other_action, ActionFailureReason::executionFailed},
      {"another target", insert, other_target, anchor, ActionFailureReason::executionFailed},
      {"insertion at a selection", insert, s.target, replacing_anchor, ActionFailureReason::unsupportedAction},
      {"replacement at a caret", replace, s.target, anchor, ActionFailureReason::unsupportedAction},
      {"replacement of another selection", replace, s.target, moved_selection, ActionFailureReason::executionFailed},
      {"replacement below the window tier", replace, s.target, length_tier, ActionFailureReason::capabilityMissing},
  };
  for (const auto& c : cases) {
    InsertionTrace trace;
    EXPECT_EQ(direct::plan_write(c.action, c.target, c.anchor, trace).refused(), c.expected) << c.name;
  }
}

struct Outcome {
  Readback readback;
  InsertionVerdict verdict;
};

Outcome write_and_read(Scenario& s, ScriptedReads& reads, const DirectWrite& write, WriteOutcome outcome) {
  const auto after = direct::after_write(write, s.target, outcome, true, reads, s.extra, s.trace);
  return {*s.trace.readback, after.verdict};
}

TEST(DirectWrite, FirstReadbacks) {
  struct Case {
    const char* name;
    std::function<void(Scenario&)> set_up;
    std::string text;
    std::function<std::u16string(const Scenario&)> field;
    std::optional<Utf16Range> selection;
    WriteOutcome outcome;
    std::size_t short_by;
    Readback readback;
    InsertionVerdict verdict;
  };
  const auto none = [](Scenario&) {};
  const auto applied = [](const Scenario& s) { return s.written(u"VWXYZ"); };
  const auto untouched = [](const Scenario& s) { return s.before; };
  const std::vector<Case> cases = {
      {"five units at offset 5 of the window", none, "VWXYZ", applied, Utf16Range{15, 15}, WriteOutcome::accepted, 0,
       Readback::matches(), InsertionVerdict::applied()},
      {"unchanged document", none, "VWXYZ", untouched, Utf16Range{10, 10}, WriteOutcome::accepted, 0,
       Readback::unchanged(), InsertionVerdict::unverified(UnverifiedReason::NoReadback)},
      {"unchanged after cannotComplete", none, "VWXYZ", untouched, std::nullopt, WriteOutcome::cannotComplete, 0,
       Readback::unchanged(), InsertionVerdict::unverified(UnverifiedReason::Interrupted)},
      {"unchanged after notImplemented", none, "VWXYZ", untouched, std::nullopt, WriteOutcome::notImplemented, 0,
       Readback::unchanged(), InsertionVerdict::failed(ActionFailureReason::capabilityMissing)},
      {"unchanged after illegalArgument", none, "VWXYZ", untouched, std::nullopt, WriteOutcome::illegalArgument, 0,
       Readback::unchanged(), InsertionVerdict::failed(ActionFailureReason::executionFailed)},
      {"swallowed space before the caret",
       [](Scenario& s) {
         s.before = u"0123456789abcde fghijklmnopqrs";
         s.range = {16, 16};
       },
       "VWXYZ",
       [](const Scenario& s) {
         std::u16string after = s.before;
         after.replace(15, 1, u"VWXYZ");
         return after;
       },
       Utf16Range{20, 20}, WriteOutcome::accepted, 0, Readback::matches(), InsertionVerdict::applied()},
      {"same-text replacement not accepted",
       [](Scenario& s) {
         s.range = {10, 12};
       },
       "ab", [](const Scenario& s) { return s.before; }, Utf16Range{12, 12}, WriteOutcome::other, 0,
       Readback::unchanged(), InsertionVerdict::unverified(UnverifiedReason::NoReadback)},
      {"chunk one unit short", none, "VWXYZ", applied, Utf16Range{15, 15}, WriteOutcome::accepted, 1,
       Readback::unavailable(ReadbackGap::textUnreadable), InsertionVerdict::unverified(UnverifiedReason::NoReadback)},
      {"insertion below the window tier reads the text at the caret", [](Scenario& s) { s.tier = ContentTier::length; },
       "VWXYZ", applied, Utf16Range{15, 15}, WriteOutcome::accepted, 0, Readback::matches(),
       InsertionVerdict::applied()},
      {"line-break-only document replaced by the editor",
       [](Scenario& s) {
         s.before = u"\n";
         s.range = {0, 0};
         s.span = {0, 1};
         s.target = {target_id(1), target::InsertionRoute::clipboardEditor, generated::TargetRole::textArea, true};
       },
       "VWXYZ", [](const Scenario&) { return std::u16string(u"VWXYZ"); }, Utf16Range{5, 5}, WriteOutcome::accepted, 0,
       Readback::matches(), InsertionVerdict::applied()},
  };
  for (const auto& c : cases) {
    Scenario s;
    c.set_up(s);
    const DirectWrite write = s.plan(c.text);
    ScriptedReads reads;
    reads.document = c.field(s);
    reads.selection = c.selection;
    reads.short_by = c.short_by;
    reads.detail = true;
    const Outcome got = write_and_read(s, reads, write, c.outcome);
    EXPECT_EQ(got.readback, c.readback) << c.name;
    EXPECT_EQ(got.verdict, c.verdict) << c.name;
  }
}

TEST(DirectWrite, DetailNamesTheUnreadableChunk) {
  Scenario s;
  const DirectWrite write = s.plan("VWXYZ");
  ScriptedReads reads;
  reads.document = s.written(u"VWXYZ");
  reads.short_by = 1;
  reads.detail = true;
  write_and_read(s, reads, write, WriteOutcome::accepted);
  EXPECT_EQ(s.trace.unreadable_by, generated::ReliabilityReadbackUnreadableBy::sizeMismatch);
}

TEST(DirectWrite, LineBreakDocumentIsReadWhole) {
  Scenario s;
  s.before = u"\n";
  s.range = {0, 0};
  s.span = {0, 1};
  s.target = {target_id(1), target::InsertionRoute::clipboardEditor, generated::TargetRole::textArea, true};
  const DirectWrite write = s.plan("VWXYZ");
  EXPECT_EQ(s.trace.origin, generated::ReliabilityOrigin::lineBreakOnly);
  ScriptedReads reads;
  reads.document = u"VWXYZ";
  reads.selection = Utf16Range{5, 5};
  write_and_read(s, reads, write, WriteOutcome::accepted);
  EXPECT_EQ(reads.text_calls, (std::vector<Utf16Range>{{0, 5}}));
}

TEST(DirectWrite, ApiDisabledIsNotDelivered) {
  Scenario s;
  const DirectWrite write = s.plan("VWXYZ");
  ScriptedReads reads;
  reads.document = s.before;
  const auto after = direct::after_write(write, s.target, WriteOutcome::apiDisabled, true, reads, s.extra, s.trace);
  EXPECT_EQ(after.verdict, InsertionVerdict::failed(ActionFailureReason::permissionDenied));
  EXPECT_EQ(s.trace.readback, Readback::unavailable(ReadbackGap::notDelivered));
  EXPECT_FALSE(after.pending);
  EXPECT_TRUE(reads.text_calls.empty());
}

TEST(DirectWrite, SecureRecheckReadsNothing) {
  Scenario s;
  const DirectWrite write = s.plan("VWXYZ");
  ScriptedReads reads;
  reads.document = s.written(u"VWXYZ");
  reads.verdict = target::SecureVerdict::secure(target::SecureEvidence::secureSubrole);
  write_and_read(s, reads, write, WriteOutcome::accepted);
  EXPECT_EQ(s.trace.readback, Readback::unavailable(ReadbackGap::recheck));
  EXPECT_EQ(s.trace.recheck, generated::SecureState::secure);
  EXPECT_TRUE(reads.text_calls.empty());
}

TEST(DirectWrite, SettlingAnUnchangedFieldEndsNotApplied) {
  Scenario s;
  const DirectWrite write = s.plan("VWXYZ");
  ScriptedReads reads;
  reads.document = s.before;
  const auto after = direct::after_write(write, s.target, WriteOutcome::accepted, true, reads, s.extra, s.trace);
  ASSERT_TRUE(after.pending);
  auto settle = Settle::start(s.trace, *after.pending);
  ASSERT_TRUE(settle);
  std::vector<std::chrono::milliseconds> delays;
  while (const auto delay = settle->next_delay()) {
    delays.push_back(*delay);
    settle->record(after.pending->reread(reads, s.extra, s.trace).counted);
  }
  using std::chrono::milliseconds;
  EXPECT_EQ(delays,
            (std::vector<milliseconds>{milliseconds(50), milliseconds(100), milliseconds(150), milliseconds(200)}));
  EXPECT_EQ(settle->finish(s.trace), InsertionVerdict::failed(ActionFailureReason::capabilityMissing));
  EXPECT_TRUE(s.trace.not_applied);
  EXPECT_EQ(s.trace.settle_polls, 4u);
}

TEST(DirectWrite, SettlingStopsWhenTheTextArrives) {
  Scenario s;
  const DirectWrite write = s.plan("VWXYZ");
  ScriptedReads reads;
  reads.document = s.before;
  const auto after = direct::after_write(write, s.target, WriteOutcome::accepted, true, reads, s.extra, s.trace);
  auto settle = Settle::start(s.trace, *after.pending);
  ASSERT_TRUE(settle);
  reads.document = s.written(u"VWXYZ");
  settle->record(after.pending->reread(reads, s.extra, s.trace).counted);
  EXPECT_EQ(settle->next_delay(), std::nullopt);
  EXPECT_EQ(settle->finish(s.trace), InsertionVerdict::applied());
  EXPECT_FALSE(s.trace.not_applied);
}

}  // namespace direct_write_cases
}  // namespace
}  // namespace velunor::session::testing
