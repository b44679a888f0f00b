// The clipboard fallback's steps one by one: the wait after a paste, the
// restore over the person's contents, the report it composes and the texts
// and consent it takes.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/waited_answer.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "run_awaitable.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::clipboard_fallback_steps_test {
namespace {

using namespace std::chrono_literals;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::InsertionTrace;
using VelunorCore::Readback;
using VelunorCore::WriteOutcome;
using Phase = InsertionDiagnostic::Phase;

const std::string actionId = "00000000-0000-4000-8000-0000000000a1";
const ActionReport unverified{
    ActionReport::unverified{actionId, std::nullopt, VelunorCore::UnverifiedReason::noReadback}};
const ActionReport applied{ActionReport::applied{actionId, std::nullopt}};
const ActionReport failed{
    ActionReport::failed{actionId, std::nullopt, VelunorCore::ActionFailureReason::capabilityMissing}};

// A clock whose sleeps pass at once, each recorded; the time moves on by
// what was slept.
class SteppingClock final : public FallbackClock {
 public:
  Instant now() const override { return now_; }
  boost::asio::awaitable<bool> sleep(std::chrono::nanoseconds duration) override {
    slept.push_back(duration);
    now_ += duration;
    co_return true;
  }
  std::vector<std::chrono::nanoseconds> slept;

 private:
  Instant now_ = 1s;
};

// A readback the core would re-read, answering the readbacks the test
// scripts in order, the last one for good.
class ScriptedReadback final : public VelunorCore::PendingReadback {
 public:
  explicit ScriptedReadback(std::deque<Readback> answers) : PendingReadback(NoHandle{}), answers_(std::move(answers)) {}
  VelunorCore::Reread reread(const InsertionTrace& trace) const override {
    ++rereads;
    const auto answer = answers_[std::min(rereads, answers_.size()) - 1];
    auto updated = trace;
    updated.readback = answer;
    return {answer, updated};
  }
  mutable std::size_t rereads = 0;

 private:
  std::deque<Readback> answers_;
};

InsertionTrace traceOf(std::optional<WriteOutcome> write, std::optional<Readback> readback) {
  InsertionTrace trace{};
  trace.write = write;
  trace.readback = readback;
  return trace;
}

// The settle run to its end on the main queue; the test's thread is the
// main thread.
class SettleTest : public ::testing::Test {
 protected:
  ActionReport settle(ActionReport report, std::optional<InsertionTrace>& trace,
                      std::shared_ptr<VelunorCore::PendingReadback> pending, bool pasteOnly) {
    std::optional<ActionReport> settled;
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                          ClipboardFallbackExecutor::settle(std::move(report), trace, std::move(pending), pasteOnly,
                                                            actionId, recorder_, clock_),
                          [&](std::exception_ptr error, ActionReport answer) {
                            EXPECT_FALSE(error);
                            settled = std::move(answer);
                          });
    while (queue_.poll() > 0) {
    }
    EXPECT_TRUE(settled.has_value());
    return settled.value_or(failed);
  }

  VelunorPlatform::MainQueue queue_;
  SteppingClock clock_;
  std::shared_ptr<InsertionDiagnosticRecorder> recorder_ = InsertionDiagnosticRecorder::make(
      false, std::shared_ptr<FallbackClock>(&clock_, [](FallbackClock*) {}), [] { return true; });
};

TEST_F(SettleTest, AReadBackFieldIsAppliedAtTheFirstMatchingReread) {
  std::optional trace = traceOf(WriteOutcome::accepted, Readback{Readback::unchanged{}});
  const auto pending = std::make_shared<ScriptedReadback>(std::deque{Readback{Readback::matches{}}});
  EXPECT_EQ(settle(unverified, trace, pending, false), applied);
  EXPECT_EQ(clock_.slept, (std::vector<std::chrono::nanoseconds>{50ms}));
  EXPECT_EQ(trace->settlePolls, 1u);
  EXPECT_EQ(trace->readback, Readback{Readback::matches{}});
  ASSERT_EQ(recorder_->steps().size(), 1u);
  EXPECT_EQ(recorder_->steps()[0].phase, Phase::readbackPoll);
}

TEST_F(SettleTest, ARereadThatNeverMatchesWaitsTheWholeScheduleAndKeepsTheReport) {
  std::optional trace = traceOf(WriteOutcome::accepted, Readback{Readback::unchanged{}});
  const auto pending = std::make_shared<ScriptedReadback>(std::deque{Readback{Readback::unchanged{}}});
  EXPECT_EQ(settle(unverified, trace, pending, false), unverified);
  EXPECT_EQ(clock_.slept, (std::vector<std::chrono::nanoseconds>{50ms, 100ms, 150ms, 200ms}));
  EXPECT_EQ(trace->settlePolls, 4u);
  EXPECT_EQ(pending->rereads, 4u);
}

TEST_F(SettleTest, APasteOnlyPressAcceptedIsOnlySleptThrough) {
  std::optional trace =
      traceOf(WriteOutcome::accepted, Readback{Readback::unavailable{VelunorCore::ReadbackGap::noContentCheck}});
  const auto before = trace;
  EXPECT_FALSE(ClipboardFallbackExecutor::pressSettled(trace));
  EXPECT_EQ(settle(unverified, trace, nullptr, true), unverified);
  EXPECT_EQ(clock_.slept, (std::vector<std::chrono::nanoseconds>{50ms, 100ms, 150ms, 200ms}));
  EXPECT_EQ(trace, before);
  EXPECT_TRUE(recorder_->steps().empty());
}

TEST_F(SettleTest, WhichPressesAreWaitedFor) {
  const Readback unchanged{Readback::unchanged{}};
  const Readback matches{Readback::matches{}};
  const Readback differs{Readback::differs{}};
  const struct {
    const char* what;
    std::optional<InsertionTrace> trace;
    bool pasteOnly;
    bool waits;
  } rows[] = {
      {"no trace", std::nullopt, false, false},
      {"no trace, paste only", std::nullopt, true, false},
      {"no write", traceOf(std::nullopt, unchanged), false, false},
      {"refused unsupported and unchanged", traceOf(WriteOutcome::attributeUnsupported, unchanged), false, false},
      {"refused unsupported but changed", traceOf(WriteOutcome::attributeUnsupported, differs), false, true},
      {"not implemented and unchanged", traceOf(WriteOutcome::notImplemented, unchanged), false, false},
      {"accepted and shown", traceOf(WriteOutcome::accepted, matches), false, false},
      {"accepted, not yet shown", traceOf(WriteOutcome::accepted, unchanged), false, true},
      {"cannot complete", traceOf(WriteOutcome::cannotComplete, unchanged), false, true},
      {"never delivered", traceOf(WriteOutcome::invalidElement, unchanged), false, false},
      {"paste only, accepted", traceOf(WriteOutcome::accepted, std::nullopt), true, true},
      {"paste only, other", traceOf(WriteOutcome::other, std::nullopt), true, true},
      {"paste only, cannot complete", traceOf(WriteOutcome::cannotComplete, std::nullopt), true, true},
      {"paste only, illegal argument", traceOf(WriteOutcome::illegalArgument, std::nullopt), true, false},
      {"paste only, api disabled", traceOf(WriteOutcome::apiDisabled, std::nullopt), true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    clock_.slept.clear();
    auto trace = row.trace;
    EXPECT_EQ(settle(unverified, trace, nullptr, row.pasteOnly), unverified);
    EXPECT_EQ(clock_.slept.empty(), !row.waits);
  }
}

// The world's pasteboard, with another program's copy scripted right
// before a restore clears it.
class RacingPasteboard final : public Pasteboard {
 public:
  RacingPasteboard(Pasteboard& inner, VelunorPlatform::Simulated::User& user) : inner_(&inner), user_(&user) {}
  OwnerChange lastOwnerChange() override { return inner_->lastOwnerChange(); }
  PasteboardAccess access() override { return inner_->access(); }
  boost::asio::awaitable<PasteboardSnapshotResult> snapshot(PasteboardBudget within) override {
    return inner_->snapshot(within);
  }
  boost::asio::awaitable<PasteboardWrite> writeVelunor(std::string text) override {
    return inner_->writeVelunor(std::move(text));
  }
  boost::asio::awaitable<PasteboardRestore> restore(PasteboardSnapshot snapshot) override {
    if (copyDuringRestore) user_->copy(u"copied meanwhile");
    return inner_->restore(std::move(snapshot));
  }
  bool copyDuringRestore = false;

 private:
  Pasteboard* inner_;
  VelunorPlatform::Simulated::User* user_;
};

// The user's contents on the world's pasteboard under a type of their own
// beside the plain text, saved, and the dictated text written over them.
struct SavedBoard {
  SavedBoard() {
    queue.poll();
    auto item = world.pasteboard().makeItem();
    item->setData(pasteboardTextType, {'o', 'w', 'n'});
    item->setData("application/x-example-private", {1, 2});
    auto& board = world.pasteboard();
    VelunorPlatform::waitedAnswer<VelunorPlatform::PasteboardClear>(
        [&](auto answer) { board.clear(std::move(answer)); });
    VelunorPlatform::waitedAnswer<bool>([&](auto answer) { board.write({item}, std::move(answer)); });
    saved = std::get<PasteboardSnapshot>(VelunorCore::testing::run(system.snapshot(fallbackPasteboardBudget)));
    marker = std::get<PasteboardWrite::written>(VelunorCore::testing::run(system.writeVelunor("dictated")).value).offer;
  }
  std::string plainText() {
    const auto data = testing::pasteboardTextOf(world.pasteboardContents().front());
    return std::string(data.begin(), data.end());
  }

  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::World world{queue};
  SystemPasteboard system{world.pasteboard()};
  RacingPasteboard racing{system, world.user()};
  PasteboardSnapshot saved;
  OwnerChange marker;
};

TEST(ClipboardRestore, TheUsersContentsComeBackOnlyOverOurOwnWrite) {
  const struct {
    const char* what;
    std::function<void(SavedBoard&)> between;
    RestoreOutcome outcome;
    std::string left;
  } rows[] = {
      {"nothing between", [](SavedBoard&) {}, RestoreOutcome::restored, "own"},
      {"a copy before the restore", [](SavedBoard& board) { board.world.user().copy(u"newer"); },
       RestoreOutcome::skippedNewerCopy, "newer"},
      {"another writer during the restore", [](SavedBoard& board) { board.racing.copyDuringRestore = true; },
       RestoreOutcome::raced, "own"},
      {"an item that cannot be built",
       [](SavedBoard& board) { board.world.failPasteboardSetType("application/x-example-private"); },
       RestoreOutcome::failed, "dictated"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SavedBoard board;
    row.between(board);
    EXPECT_EQ(VelunorCore::testing::run(
                  ClipboardFallbackExecutor::restore(std::move(board.saved), board.marker, board.racing)),
              row.outcome);
    EXPECT_EQ(board.plainText(), row.left);
  }
}

TEST(ClipboardCompose, ARestoreThatLeftDictatedTextBehindIsNoticed) {
  const ActionReport restoreFailed{
      ActionReport::unverified{actionId, std::nullopt, VelunorCore::UnverifiedReason::clipboardRestoreFailed}};
  const struct {
    ActionReport report;
    RestoreOutcome restore;
    ClipboardFallbackExecutor::Composed composed;
  } rows[] = {
      {unverified, RestoreOutcome::failed, {restoreFailed, ClipboardNotice::restoreFailed}},
      {unverified, RestoreOutcome::raced, {restoreFailed, ClipboardNotice::restoreFailed}},
      {applied, RestoreOutcome::failed, {applied, ClipboardNotice::restoreFailed}},
      {failed, RestoreOutcome::raced, {failed, ClipboardNotice::restoreFailed}},
      {unverified, RestoreOutcome::restored, {unverified, std::nullopt}},
      {unverified, RestoreOutcome::skippedNewerCopy, {unverified, std::nullopt}},
      {applied, RestoreOutcome::notNeeded, {applied, std::nullopt}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(static_cast<int>(row.restore)));
    EXPECT_EQ(ClipboardFallbackExecutor::compose(row.report, row.restore), row.composed);
  }
}

TEST(ClipboardText, IsTheTextOfAnInsertionOrReplacementAndEmptyOtherwise) {
  const VelunorCore::ActionAnchor anchor{actionId, actionId, "target", {}};
  using Edit = VelunorCore::ActionEdit;
  EXPECT_EQ(ClipboardFallbackExecutor::clipboardText({anchor, Edit{Edit::insertText{"typed"}}}), "typed");
  EXPECT_EQ(ClipboardFallbackExecutor::clipboardText({anchor, Edit{Edit::replaceSelection{"swapped"}}}), "swapped");
  EXPECT_EQ(ClipboardFallbackExecutor::clipboardText({anchor, Edit{Edit::moveCursor{3}}}), "");
}

TEST(ClipboardContent, PasteOnlyFieldsTakeOneLineAndEditorsLineBreaksOnlyInTextAreas) {
  using VelunorCore::TargetRole;
  const struct {
    const char* text;
    bool pasteOnly;
    bool textArea;
    bool textField;
  } rows[] = {
      // Whether each rule refuses the text.
      {"plain words", false, false, false},
      {"a\ttab", false, false, false},
      {"a\nline feed", true, false, true},
      {"a\rreturn", true, false, true},
      {"a\u0085next line", true, false, true},
      {"a\u2028line separator", true, false, true},
      {"a\u2029paragraph separator", true, false, true},
      {"a\x01 control", true, true, true},
      {"a\x7f delete", true, true, true},
      {"a\u009f control", true, true, true},
      {"beyond the controls \u00a0\u00e9", false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(PasteOnlyContent::refuses(row.text), row.pasteOnly);
    EXPECT_EQ(EditorClipboard::refusesText(row.text, TargetRole::textArea), row.textArea);
    EXPECT_EQ(EditorClipboard::refusesText(row.text, TargetRole::textField), row.textField);
  }
}

TEST(ClipboardConsent, IsReadFromThePreferencesAtEveryCall) {
  const auto preferences = std::make_shared<testing::MemoryLocalPreferences>();
  const PreferencesClipboardConsent consent{preferences};
  EXPECT_TRUE(consent.consents());
  preferences->consent = false;
  EXPECT_FALSE(consent.consents());
}

}  // namespace
}  // namespace VelunorAgent::clipboard_fallback_steps_test
