#include "velunor/session/testing/in_memory_executor.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coroutine_test_support.hpp"
#include "target_test_support.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/protocol/generated/action_reports.hpp"
#include "velunor/protocol/live/action_result.hpp"

namespace velunor::session::testing {
namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using execution::ActionExecution;
using execution::ActionLease;
using execution::readback::WriteOutcome;
using generated::ActionFailureReason;
using generated::UnverifiedReason;

ActionExecution applied() {
  return {generated::ActionResult(generated::ActionApplied::make(test_action_id(), std::nullopt).value())};
}
ActionExecution failed_execution(ActionFailureReason reason) {
  return {protocol::live::failed_result({test_action_id(), std::nullopt}, reason).value()};
}
ActionExecution unverified(UnverifiedReason reason) {
  return {protocol::live::unverified_result({test_action_id(), std::nullopt}, reason).value()};
}

// "Hello world" with the caret after the space; the plan inserts "brave ".
struct Writing {
  Writing()
      : field(InMemoryField::make(desktop_target(), u"Hello world", {6, 6})),
        executor(std::make_unique<InMemoryExecutor>(field, std::make_shared<async::TestClock>(clock))),
        snapshot(target::RevalidationSnapshot::of(read_field(*field, generated::RequestedOperation::insert))),
        lease(std::make_shared<ActionLease>(ActionLease::make(false, nullptr, 0, [this] { return live; }))) {}

  // Runs the execution to its end, moving the test clock on in 50 ms steps
  // whenever it waits for the field to settle.
  ActionExecution execute() { return execute(action); }
  ActionExecution execute(const generated::DictationAction& action) {
    asio::io_context context;
    const auto result = start(context, executor->execute(action, field->captured(), snapshot, signals, lease));
    for (;;) {
      if (*result) return **result;
      if (clock.pending_sleepers() != 1) {
        ADD_FAILURE() << "the execution neither ended nor waits on the clock";
        return ActionExecution::invalidated();
      }
      clock.advance(async::Duration::from_millis(50));
      context.restart();
      context.poll();
    }
  }

  async::TestClock clock;
  bool live = true;
  target::TargetSignals signals;
  std::shared_ptr<InMemoryField> field;
  std::unique_ptr<InMemoryExecutor> executor;
  target::RevalidationSnapshot snapshot;
  std::shared_ptr<ActionLease> lease;
  generated::DictationAction action = text_action_at(6, 6, "brave ");
};

TEST(InMemoryExecutor, WritesAndJudgesFromTheReadBack) {
  Writing w;
  struct Case {
    const char* name;
    WriteOutcome outcome;
    Editor editor;
    ActionExecution expected;
    std::u16string text;
    // Time spent settling, in milliseconds.
    std::uint64_t settled = 0;
  };
  const std::vector<Case> cases = {
      {"applied", WriteOutcome::accepted, Editor::applies, applied(), u"Hello brave world"},
      {"the space before the caret swallowed", WriteOutcome::accepted, Editor::swallowsSpace, applied(),
       u"Hellobrave world"},
      {"applied after the first settle delay", WriteOutcome::accepted, Editor::settlesLate, applied(),
       u"Hello brave world", 50},
      {"ignored after every settle poll", WriteOutcome::accepted, Editor::ignores,
       failed_execution(ActionFailureReason::capabilityMissing), u"Hello world", 500},
      {"ignored and interrupted", WriteOutcome::cannotComplete, Editor::ignores,
       unverified(UnverifiedReason::Interrupted), u"Hello world", 500},
      {"accessibility disabled", WriteOutcome::apiDisabled, Editor::applies,
       failed_execution(ActionFailureReason::permissionDenied), u"Hello world"},
      {"the element gone", WriteOutcome::invalidElement, Editor::applies,
       failed_execution(ActionFailureReason::targetUnavailable), u"Hello world"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.field->set_text(u"Hello world", {6, 6});
    const async::Duration started = w.clock.now();
    w.lease = std::make_shared<ActionLease>(ActionLease::make(false, nullptr, 0, [] { return true; }));
    w.executor = std::make_unique<InMemoryExecutor>(w.field, std::make_shared<async::TestClock>(w.clock));
    w.executor->script_write(c.outcome, c.editor);
    EXPECT_EQ(w.execute(), c.expected);
    EXPECT_EQ(w.field->units(), c.text);
    EXPECT_EQ(w.clock.now(), started.saturating_add(async::Duration::from_millis(c.settled)));
    EXPECT_EQ(w.executor->ledger().entry(test_action_id()), execution::LedgerEntry::finished(*c.expected.reported()));
    EXPECT_EQ(w.lease->written(), c.expected == applied() ? std::optional<std::u16string>(u"brave ") : std::nullopt);
  }
}

TEST(InMemoryExecutor, ASecondExecutionOfTheSameActionIsADuplicateAndWritesNothing) {
  Writing w;
  ASSERT_EQ(w.execute(), applied());
  w.snapshot = target::RevalidationSnapshot::of(read_field(*w.field, generated::RequestedOperation::insert));
  // A fresh lease and a fresh read of the field: only the ledger can stop it.
  w.lease = std::make_shared<ActionLease>(ActionLease::make(false, nullptr, 0, [] { return true; }));
  EXPECT_EQ(w.execute(text_action_at(12, 12, "brave ")), applied());
  EXPECT_EQ(w.field->units(), u"Hello brave world");
  EXPECT_EQ(w.executor->writes(), 1);
}

TEST(InMemoryExecutor, ALeaseEndedBeforeTheWriteInvalidatesItAndLeavesTheFieldAlone) {
  Writing w;
  w.live = false;
  EXPECT_EQ(w.execute(), ActionExecution::invalidated());
  EXPECT_EQ(w.field->units(), u"Hello world");
  EXPECT_EQ(w.executor->writes(), 0);
  EXPECT_EQ(w.executor->ledger().entry(test_action_id()), std::nullopt);
}

TEST(InMemoryExecutor, RefusalsBeforeTheWriteAreReportedAndTouchNothing) {
  struct Case {
    const char* name;
    std::function<void(Writing&)> arrange;
    ActionExecution expected;
  };
  const std::vector<Case> cases = {
      {"policy denies",
       [](Writing& t) {
         t.executor = std::make_unique<InMemoryExecutor>(t.field, std::make_shared<async::TestClock>(t.clock),
                                                         [](const std::string&, const auto&) { return false; });
       },
       failed_execution(ActionFailureReason::capabilityMissing)},
      {"the text changed since the capture",
       [](Writing& t) {
         t.field->set_text(u"Hullo world", {6, 6});
         t.signals = {{target::FocusChange::textChanged}, true};
       },
       ActionExecution{
           target::result(target::RevalidationRefusal::textChangeObserved, {test_action_id(), std::nullopt}).value()}},
      {"untrusted process", [](Writing& t) { t.field->set_trusted(false); },
       failed_execution(ActionFailureReason::permissionDenied)},
      {"secure on recheck",
       [](Writing& t) { t.field->set_recheck(target::SecureVerdict::secure(target::SecureEvidence::secureSubrole)); },
       failed_execution(ActionFailureReason::targetUnavailable)},
      {"a bell in the text", [](Writing& t) { t.action = text_action_at(6, 6, "brave\a "); },
       failed_execution(ActionFailureReason::executionFailed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Writing t;
    c.arrange(t);
    const std::u16string before = t.field->units();
    EXPECT_EQ(t.execute(t.action), c.expected);
    EXPECT_EQ(t.field->units(), before);
    EXPECT_EQ(t.executor->writes(), 0);
    EXPECT_FALSE(t.lease->claimed());
  }
}

}  // namespace
}  // namespace velunor::session::testing
