// The readback exports with the test as the shell's direct executor: it
// writes into an in-memory field itself and asks the core, through the C
// header, what each write means, reading the field back through its own
// ReadbackReads table.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "values/direct_insertion_shell.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/protocol/views/action.hpp"

namespace velunor::ffi::testing::direct {
namespace {

namespace readback = session::execution::readback;
using pg::ActionFailureReason;
using pg::UnverifiedReason;
using readback::ReadbackAnchor;
using readback::ReadbackGap;
using session::target::ContentTier;
using session::target::InsertionRoute;
using session::testing::InMemoryField;

const pg::ActionId& the_action_id() {
  static const auto id =
      pg::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222")).value();
  return id;
}

pg::DictationAction action(std::string_view text, std::int64_t start, std::int64_t end) {
  const protocol::views::action::DictationActionAnchor anchor{
      pg::SessionId::make(protocol::runtime::NativeText::from_text("11111111-1111-4111-8111-111111111111")).value(),
      the_action_id(), session::testing::target_id(1),
      pg::ActionPrecondition::make(pg::SelectionRange::make(start, end).value(), std::nullopt, std::nullopt,
                                   std::nullopt)
          .value()};
  const auto words = pg::ActionText::make(protocol::runtime::NativeText::from_text(text)).value();
  return (start == end ? protocol::views::action::insert_text(anchor, words)
                       : protocol::views::action::replace_selection(anchor, words))
      .value();
}

Bytes verdict_of(WriteOutcome write, const Readback& readback) {
  CoreCallStatus status{};
  const auto answer = received(
      velunor_ffi_fn_func_insertion_verdict_of(shell_buffer(lowered(write)), shell_buffer(lowered(readback)), &status));
  EXPECT_EQ(status_text(status), "0");
  return answer;
}

TEST(InsertionVerdictExport, EveryWriteOutcomeAgainstEveryKindOfReadback) {
  using V = InsertionVerdict;
  const auto failed = [](ActionFailureReason reason) { return V::failed(reason); };
  const auto unverified = [](UnverifiedReason reason) { return V::unverified(reason); };
  struct Row {
    WriteOutcome write;
    bool delivered;
    // Against matches, differs, unchanged and unavailable.
    std::vector<V> verdicts;
  };
  const V permission = failed(ActionFailureReason::permissionDenied);
  const V gone = failed(ActionFailureReason::targetUnavailable);
  const V missing = failed(ActionFailureReason::capabilityMissing);
  const V no_readback = unverified(UnverifiedReason::NoReadback);
  const V interrupted = unverified(UnverifiedReason::Interrupted);
  const std::vector<Row> rows{
      {WriteOutcome::accepted, true, {V::applied(), no_readback, no_readback, no_readback}},
      {WriteOutcome::cannotComplete, true, {V::applied(), interrupted, interrupted, interrupted}},
      {WriteOutcome::apiDisabled, false, {permission, permission, permission, permission}},
      {WriteOutcome::invalidElement, false, {gone, gone, gone, gone}},
      {WriteOutcome::attributeUnsupported, true, {V::applied(), no_readback, missing, missing}},
      {WriteOutcome::illegalArgument,
       true,
       {V::applied(), no_readback, failed(ActionFailureReason::executionFailed),
        failed(ActionFailureReason::executionFailed)}},
      {WriteOutcome::notImplemented, true, {V::applied(), no_readback, missing, missing}},
      {WriteOutcome::other, true, {V::applied(), no_readback, no_readback, no_readback}},
  };
  const std::vector<Readback> readbacks{Readback::matches(), Readback::differs(), Readback::unchanged(),
                                        Readback::unavailable(ReadbackGap::textUnreadable)};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < readbacks.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "write " << static_cast<int>(row.write) << ", readback " << readbacks[i]);
      EXPECT_EQ(verdict_of(row.write, readbacks[i]), lowered(row.verdicts[i]));
    }
    CoreCallStatus status{};
    EXPECT_EQ(velunor_ffi_fn_func_write_outcome_delivered(shell_buffer(lowered(row.write)), &status) != 0,
              row.delivered);
  }
}

TEST(InsertionVerdictExport, TheReportCarriesTheActionIdAndNoRevision) {
  const auto report = [](const InsertionVerdict& verdict) {
    CoreCallStatus status{};
    const auto answer = received(velunor_ffi_fn_func_insertion_verdict_result(
        shell_buffer(lowered(verdict)), shell_buffer(lowered(the_action_id())), &status));
    EXPECT_EQ(status_text(status), "0");
    return answer;
  };
  using Report = generated::ActionReport;
  EXPECT_EQ(report(InsertionVerdict::applied()), lowered(Report{Report::applied{the_action_id(), std::nullopt}}));
  EXPECT_EQ(report(InsertionVerdict::failed(ActionFailureReason::secureTarget)),
            lowered(Report{Report::failed{the_action_id(), std::nullopt, ActionFailureReason::secureTarget}}));
  EXPECT_EQ(report(InsertionVerdict::unverified(UnverifiedReason::Interrupted)),
            lowered(Report{Report::unverified{the_action_id(), std::nullopt, UnverifiedReason::Interrupted}}));
}

TEST(ReadbackChunksExport, CutsARangeIntoReadsOfAtMost16512Units) {
  const auto chunks = [](std::int64_t start, std::int64_t end) {
    CoreCallStatus status{};
    auto answer = lifted_sequence<Utf16Range>(
        velunor_ffi_fn_func_readback_chunks(shell_buffer(lowered(Utf16Range{start, end})), &status));
    EXPECT_EQ(status_text(status), "0");
    return answer;
  };
  EXPECT_EQ(chunks(0, 33025), (std::vector<Utf16Range>{{0, 16512}, {16512, 33024}, {33024, 33025}}));
  EXPECT_TRUE(chunks(5, 5).empty());
  EXPECT_TRUE(chunks(9, 3).empty());
}

TEST(InsertionTraceExport, StartsFromTheTierAndTheActionsOperation) {
  const auto trace = [](ContentTier tier, const pg::DictationAction& planned) {
    CoreCallStatus status{};
    auto answer = lifted_value<InsertionTrace>(
        velunor_ffi_fn_func_insertion_trace(shell_buffer(lowered(tier)), shell_buffer(lowered(planned)), &status));
    EXPECT_EQ(status_text(status), "0");
    return answer;
  };
  InsertionTrace insert;
  insert.tier = ContentTier::watch;
  EXPECT_EQ(lowered(trace(ContentTier::watch, action("words", 6, 6))), lowered(insert));
  InsertionTrace replace;
  replace.tier = ContentTier::window;
  replace.operation = pg::RequestedOperation::replaceSelection;
  EXPECT_EQ(lowered(trace(ContentTier::window, action("words", 0, 5))), lowered(replace));
}

TEST(InsertionTextPrepareExport, LineBreaksStayOnlyWhenEveryConditionHolds) {
  const auto prepared = [](const session::target::TargetFacts& facts, bool terminal) {
    CoreCallStatus status{};
    auto answer = lifted_optional<pg::DictationAction>(velunor_ffi_fn_func_insertion_text_prepare(
        shell_buffer(lowered(action("one\ntwo", 6, 6))), shell_buffer(lowered(facts)), terminal ? 1 : 0, &status));
    EXPECT_EQ(status_text(status), "0");
    return answer;
  };
  const auto area = session::testing::desktop_target().facts;
  struct Row {
    const char* what;
    session::target::TargetFacts facts;
    bool terminal;
    const char* text;
  };
  auto field = area;
  field.role = pg::TargetRole::textField;
  auto paste_only = area;
  paste_only.insertion = InsertionRoute::pasteOnly;
  auto no_range_text = area;
  no_range_text.exposure.names_string_for_range = false;
  const std::vector<Row> rows{
      {"a text area that reads ranges", area, false, "one\ntwo"},
      {"a single-line field", field, false, "one two"},
      {"a paste-only area", paste_only, false, "one two"},
      {"no string for a range", no_range_text, false, "one two"},
      {"a terminal", area, true, "one two"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto answer = prepared(row.facts, row.terminal);
    ASSERT_TRUE(answer);
    EXPECT_EQ(lowered(*answer), lowered(action(row.text, 6, 6)));
  }
}

TEST(ReadbackExports, AnArgumentThatDoesNotLiftNamesItselfAndNothingIsRead) {
  ReadsShell::install();
  const auto field = InMemoryField::make(session::testing::desktop_target(), u"Hello ", {6, 6});
  const auto reads = std::make_shared<FieldReads>(field);
  const auto extra = extra_read();
  const auto calls_before = field->calls().recheck;
  CoreCallStatus status{};
  velunor_ffi_fn_func_insertion_verdict_of(shell_buffer({0, 0, 0, 9}), shell_buffer(lowered(Readback::matches())),
                                           &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'write':")) << status_text(status);
  status = {};
  velunor_ffi_fn_func_insertion_after_write(
      shell_buffer(lowered(DirectWrite{})),
      shell_buffer(
          target_bytes(session::testing::target_id(1), InsertionRoute::direct, pg::TargetRole::textArea, false)),
      shell_buffer(lowered(WriteOutcome::accepted)), 2, ReadsShell::add(reads), extra.clone(),
      shell_buffer(lowered(InsertionTrace{})), &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'attempted':")) << status_text(status);
  EXPECT_EQ(field->calls().recheck, calls_before);
  EXPECT_EQ(ReadsShell::held_count(), 0u) << "the reads handed over are released";
}

// One direct write into "Hello " (caret at its end), or into whatever the
// test puts in the field, planned, written by the test and read back.
class DirectWriteReadback : public ::testing::Test {
 protected:
  void SetUp() override { ReadsShell::install(); }
  void TearDown() override { EXPECT_EQ(ReadsShell::held_count(), 0u) << "every reads handle was released"; }

  void use_field(std::u16string units, Utf16Range selection) {
    field_ = InMemoryField::make(session::testing::desktop_target(), std::move(units), selection);
    reads_ = std::make_shared<FieldReads>(field_);
  }

  // The anchor the shell captured before the write, over the whole field.
  ReadbackAnchor anchor() const {
    const auto units = field_->units();
    const auto selection = field_->selection();
    const auto length = static_cast<std::int64_t>(units.size());
    std::u16string around = units;
    around.erase(static_cast<std::size_t>(selection.start), static_cast<std::size_t>(selection.end - selection.start));
    const bool replace = selection.end > selection.start;
    return ReadbackAnchor{
        the_action_id(),
        session::testing::target_id(1),
        selection,
        Utf16Range{0, length},
        readback::digest(units),
        replace ? readback::digest(around) : std::nullopt,
        replace ? readback::digest(units.substr(static_cast<std::size_t>(selection.start),
                                                static_cast<std::size_t>(selection.end - selection.start)))
                : std::nullopt,
        length,
        ContentTier::window};
  }
  Bytes target() const {
    return target_bytes(session::testing::target_id(1), InsertionRoute::direct, pg::TargetRole::textArea, false);
  }

  // Plans the write of `text` over the field's selection.
  DirectWrite plan(std::string_view text) {
    const auto selection = field_->selection();
    const auto planned = action(text, selection.start, selection.end);
    CoreCallStatus status{};
    auto start = lifted_value<InsertionTrace>(velunor_ffi_fn_func_insertion_trace(
        shell_buffer(lowered(ContentTier::window)), shell_buffer(lowered(planned)), &status));
    auto made = plan_write(planned, target(), anchor_bytes(anchor()), start);
    EXPECT_FALSE(made.refused);
    return *made.write;
  }
  // What the editor does with the write, as the shell sees it afterwards.
  void write_into_field(const DirectWrite& write) {
    auto units = field_->units();
    units.replace(static_cast<std::size_t>(write.reach.caret), static_cast<std::size_t>(write.reach.replaced),
                  write.inserted);
    const auto end = write.reach.caret + static_cast<std::int64_t>(write.inserted.size());
    field_->set_text(std::move(units), {end, end});
  }
  First after(const DirectWrite& write, WriteOutcome outcome) {
    return after_write(write, target(), outcome, true, ReadsShell::add(reads_), extra_, trace_of(write));
  }
  InsertionTrace trace_of(const DirectWrite& write) const {
    InsertionTrace trace;
    trace.tier = ContentTier::window;
    trace.operation = write.operation;
    return trace;
  }

  // The settle loop as the shell runs it: each wait asked for, then a
  // re-read; `between` changes the field before the poll it is given.
  struct Loop {
    std::vector<std::uint32_t> sleeps;
    Settled settled;
  };
  Loop settle_loop(const First& first, const std::function<void(int poll)>& between = nullptr) {
    Loop loop;
    const auto settling = settle(first.trace, *first.pending);
    EXPECT_TRUE(settling);
    if (!settling) return loop;
    InsertionTrace trace = first.trace;
    int poll = 0;
    while (const auto sleep = next_sleep_ms(*settling)) {
      loop.sleeps.push_back(*sleep);
      if (between) between(poll);
      auto again = reread(*first.pending, trace);
      trace = again.trace;
      polled(*settling, again.readback);
      ++poll;
    }
    loop.settled = finish(*settling, trace);
    return loop;
  }

  std::shared_ptr<InMemoryField> field_ = InMemoryField::make(session::testing::desktop_target(), u"Hello ", {6, 6});
  std::shared_ptr<FieldReads> reads_ = std::make_shared<FieldReads>(field_);
  Held extra_ = extra_read();
};

TEST_F(DirectWriteReadback, AWriteThatNeverReachedTheFieldReadsNothingAndNeverSettles) {
  for (const auto outcome : {WriteOutcome::apiDisabled, WriteOutcome::invalidElement}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    const auto write = plan("words");
    const auto calls = field_->calls();
    const auto first = after(write, outcome);
    EXPECT_EQ(first.verdict,
              InsertionVerdict::failed(outcome == WriteOutcome::apiDisabled ? ActionFailureReason::permissionDenied
                                                                            : ActionFailureReason::targetUnavailable));
    EXPECT_EQ(first.trace.readback, Readback::unavailable(ReadbackGap::notDelivered));
    EXPECT_FALSE(first.pending) << "nothing to settle";
    EXPECT_EQ(field_->calls().recheck, calls.recheck);
    EXPECT_EQ(field_->calls().text, calls.text);
  }
}

TEST_F(DirectWriteReadback, AnAcceptedWriteThatReadsBackAppliesWithoutSettling) {
  const auto write = plan("words");
  write_into_field(write);
  const auto first = after(write, WriteOutcome::accepted);
  EXPECT_EQ(first.verdict, InsertionVerdict::applied());
  EXPECT_EQ(first.trace.readback, Readback::matches());
  EXPECT_EQ(first.trace.writes, 1u);
  ASSERT_TRUE(first.pending);
  EXPECT_FALSE(settle(first.trace, *first.pending));
  CoreCallStatus status{};
  EXPECT_EQ(velunor_ffi_fn_method_pendingreadback_retry_unresponsive_recheck(first.pending->clone(), &status), 0);
}

TEST_F(DirectWriteReadback, AFieldThatStaysUnchangedIsPolledFourTimesAndThenFails) {
  {
    SCOPED_TRACE("a field with text: the write was not applied");
    const auto write = plan("words");
    const auto first = after(write, WriteOutcome::accepted);
    EXPECT_EQ(first.verdict, InsertionVerdict::unverified(UnverifiedReason::NoReadback));
    EXPECT_EQ(first.trace.readback, Readback::unchanged());
    const auto loop = settle_loop(first);
    EXPECT_EQ(loop.sleeps, (std::vector<std::uint32_t>{50, 100, 150, 200}));
    EXPECT_EQ(loop.settled.verdict, InsertionVerdict::failed(ActionFailureReason::capabilityMissing));
    EXPECT_TRUE(loop.settled.trace.not_applied);
    EXPECT_EQ(loop.settled.trace.settle_polls, 4u);
  }
  {
    SCOPED_TRACE("an empty field: nothing tells the write was refused");
    use_field(u"", {0, 0});
    const auto write = plan("words");
    const auto loop = settle_loop(after(write, WriteOutcome::accepted));
    EXPECT_EQ(loop.sleeps, (std::vector<std::uint32_t>{50, 100, 150, 200}));
    EXPECT_EQ(loop.settled.verdict, InsertionVerdict::unverified(UnverifiedReason::NoReadback));
    EXPECT_FALSE(loop.settled.trace.not_applied);
  }
}

TEST_F(DirectWriteReadback, AFieldThatTurnsOutDifferentStopsThePolls) {
  const auto write = plan("words");
  const auto loop = settle_loop(after(write, WriteOutcome::accepted), [&](int poll) {
    if (poll == 1) field_->set_text(u"Hello wordy", {11, 11});
  });
  EXPECT_EQ(loop.sleeps, (std::vector<std::uint32_t>{50, 100})) << "no sleep after the poll that read differs";
  EXPECT_EQ(loop.settled.verdict, InsertionVerdict::unverified(UnverifiedReason::NoReadback));
  EXPECT_EQ(loop.settled.trace.readback, Readback::differs());
  EXPECT_EQ(loop.settled.trace.settle_polls, 2u);
}

TEST_F(DirectWriteReadback, AnUnsupportedWriteThatLeftTheFieldHandsTheClaimBackOnlyForAnInsertion) {
  struct Row {
    const char* what;
    std::u16string units;
    Utf16Range selection;
    bool hands_back;
  };
  const std::vector<Row> rows{{"an insertion", u"Hello ", {6, 6}, true},
                              {"a replacement", u"Hello world", {6, 11}, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    use_field(row.units, row.selection);
    const auto first = after(plan("there"), WriteOutcome::notImplemented);
    EXPECT_EQ(first.verdict, InsertionVerdict::failed(ActionFailureReason::capabilityMissing));
    EXPECT_TRUE(trace_says(velunor_ffi_fn_func_insertion_refused_unchanged, first.trace));
    EXPECT_EQ(trace_says(velunor_ffi_fn_func_insertion_hands_back_claim, first.trace), row.hands_back);
  }
  {
    SCOPED_TRACE("an accepted write is never refused");
    use_field(u"Hello ", {6, 6});
    const auto first = after(plan("there"), WriteOutcome::accepted);
    EXPECT_FALSE(trace_says(velunor_ffi_fn_func_insertion_refused_unchanged, first.trace));
    EXPECT_FALSE(trace_says(velunor_ffi_fn_func_insertion_hands_back_claim, first.trace));
  }
}

TEST_F(DirectWriteReadback, TheExtraReadIsSpentOnlyWhileTheShellCollectsDetail) {
  // The editor wrote something of an unexpected length: the readback
  // differs without a read, and only a detail read may tell where.
  const auto write = plan("words");
  field_->set_text(u"Hello wordsXYZ", {14, 14});
  const auto text_reads = [&] { return field_->calls().text; };

  reads_->detail = false;
  const auto before = text_reads();
  const auto first = after(write, WriteOutcome::accepted);
  EXPECT_EQ(first.trace.readback, Readback::differs());
  EXPECT_EQ(text_reads(), before) << "no detail, no extra read";
  EXPECT_FALSE(first.trace.difference);

  reads_->detail = true;
  const auto spent = reread(*first.pending, first.trace);
  EXPECT_EQ(spent.readback, Readback::differs());
  EXPECT_EQ(text_reads(), before + 1) << "the read left unspent is spent now";
  EXPECT_TRUE(spent.trace.difference);

  const auto again = reread(*first.pending, first.trace);
  EXPECT_EQ(text_reads(), before + 1) << "once per insertion";
  EXPECT_FALSE(again.trace.difference);
}

TEST_F(DirectWriteReadback, AFieldThatBecameSecureIsNeverReadBack) {
  const auto write = plan("words");
  write_into_field(write);
  field_->set_recheck(session::target::SecureVerdict::secure(session::target::SecureEvidence::secureSubrole));
  const auto before = field_->calls();
  const auto first = after(write, WriteOutcome::accepted);
  EXPECT_EQ(first.trace.readback, Readback::unavailable(ReadbackGap::recheck));
  EXPECT_EQ(first.trace.recheck, pg::SecureState::secure);
  EXPECT_EQ(field_->calls().text, before.text);
  EXPECT_EQ(field_->calls().document_length, before.document_length);
}

}  // namespace
}  // namespace velunor::ffi::testing::direct
