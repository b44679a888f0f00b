// The inserter bridge over a shell-side direct executor that returns at
// once, works on a thread of its own over the in-memory field and asks the
// core every decision through the C header: the gate, the ledger, the lease,
// the plan, the readbacks and the settle polls, sleeping on the test clock.

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "session_harness.hpp"
#include "values/inserter_bridge_calls.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::ffi::testing::direct::inserter_bridge_test {
namespace {

// How the shell's field editor treats a write it accepted.
enum class Editor { applies, swallowsSpace, ignores, settlesLate };

// The shell's direct executor over the in-memory field. Its execute
// returns at once; a thread of its own passes the gate, writes, reads back,
// settles on the test clock and answers the reply. It reaches the core only
// through the C header; it reads the bytes the core hands it as the shell's
// reader does.
class ShellExecutor {
 public:
  ShellExecutor(std::shared_ptr<async::TestClock> clock, async::RuntimeHandle sleeps)
      : clock_(std::move(clock)), sleeps_(std::move(sleeps)), ledger_([] {
          CoreCallStatus status{};
          return Held(velunor_ffi_fn_constructor_actionledger_new(&status), velunor_ffi_fn_clone_actionledger,
                      velunor_ffi_fn_free_actionledger);
        }()) {
    current = this;
    velunor_ffi_fn_init_callback_vtable_textinserter(&inserter_table);
    velunor_ffi_fn_init_callback_vtable_actiongatechecks(&checks_table);
    ReadsShell::install();
  }
  ~ShellExecutor() {
    release_before_write();
    for (auto& thread : threads_) thread.join();
    current = nullptr;
  }

  void use_field(std::shared_ptr<InMemoryField> field) { field_ = std::move(field); }
  void script(WriteOutcome outcome, Editor editor) {
    const std::lock_guard lock(mutex_);
    outcome_ = outcome;
    editor_ = editor;
  }
  // Executions wait before they write until released.
  void hold_before_write() {
    const std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release_before_write() {
    {
      const std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Waits until `count` executions have ended, answered or stopped.
  void await_ended(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ >= count; });
  }
  // Waits until an execution waits to write.
  void await_holding() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_ > 0; });
  }
  int writes() const {
    const std::lock_guard lock(mutex_);
    return writes_;
  }
  int stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }
  std::vector<std::uint32_t> sleeps() const {
    const std::lock_guard lock(mutex_);
    return sleeps_ms_;
  }

 private:
  // One call of execute, as the shell received it.
  struct Call {
    Call(Bytes received_action, CapturedTarget received_target, Bytes received_snapshot, std::uint64_t lease_handle,
         std::uint64_t reply_handle)
        : action(std::move(received_action)),
          snapshot(std::move(received_snapshot)),
          lease(lease_handle),
          reply(reply_handle),
          target(std::move(received_target)) {}
    Bytes action;
    Bytes snapshot;
    std::uint64_t lease = 0;
    std::uint64_t reply = 0;
    CapturedTarget target;
    std::optional<session::target::RevalidationPlan> plan;
    std::optional<DirectWrite> write;
    InsertionTrace trace;
    std::optional<Bytes> duplicate;
    bool claimed = false;
  };

  static ShellExecutor* current;
  static const TextInserterCallbackTable inserter_table;
  static const ActionGateChecksCallbackTable checks_table;

  std::uint64_t lease_clone(const Call& call) const {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_actionlease(call.lease, &status);
  }
  bool cancelled(const Call& call) const { return insert_cancelled(call.reply); }
  // The transport as the shell writes it: its case number, from 1.
  static Bytes direct_transport() {
    return {0, 0, 0, static_cast<std::uint8_t>(static_cast<int>(execution::ApplicationExecutionTransport::direct) + 1)};
  }
  Bytes direct_target(const Call& call) const {
    CoreCallStatus status{};
    const bool clipboard = velunor_ffi_fn_method_actionlease_clipboard(lease_clone(call), &status) != 0;
    return target_bytes(call.target.id, call.target.facts.insertion, call.target.facts.role, clipboard);
  }

  // The gate's checks, answered for the call under the checks handle.
  Call& call_at(std::uint64_t handle) {
    const std::lock_guard lock(mutex_);
    return *calls_.at(handle);
  }
  std::optional<session::target::RevalidationRefusal> revalidate(Call& call) {
    const auto live_field = field_->captured();
    const Bytes live = bytes({text(live_field.id.text()), lowered(live_field.facts.operations),
                              lowered(live_field.facts.insertion), lowered(TargetSignals{})});
    CoreCallStatus status{};
    const auto verdict = received(velunor_ffi_fn_func_revalidate(shell_buffer(call.snapshot), shell_buffer(call.action),
                                                                 shell_buffer(live), &status));
    ByteReader in(verdict);
    if (in.read_i32() == 2) return read_value<session::target::RevalidationRefusal>(in);
    session::target::RevalidationPlan plan;
    plan.range = read_value<Utf16Range>(in);
    if (in.read_tag().value_or(false)) plan.span = read_value<Utf16Range>(in);
    if (in.read_tag().value_or(false)) plan.window_digest = in.read_string();
    if (in.read_tag().value_or(false)) plan.document_length = in.read_i64();
    plan.tier = read_value<session::target::ContentTier>(in);
    call.plan = plan;
    const auto recheck = field_->context_reads(live_field)->recheck();
    return lifted_optional<session::target::RevalidationRefusal>(
        velunor_ffi_fn_func_revalidation_recheck_refusal(shell_buffer(lowered(recheck)), &status));
  }
  std::optional<generated::ActionReport> prepare(Call& call) {
    const auto refusal = [](pg::ActionFailureReason reason) {
      return generated::ActionReport{generated::ActionReport::failed{action_id(), std::nullopt, reason}};
    };
    CoreCallStatus status{};
    const auto prepared = lifted_optional<pg::DictationAction>(velunor_ffi_fn_func_insertion_text_prepare(
        shell_buffer(call.action), shell_buffer(lowered(call.target.facts)), 0, &status));
    if (!prepared || !call.plan) return refusal(pg::ActionFailureReason::executionFailed);
    const RevalidationSnapshot snapshot = lift<RevalidationSnapshot>(call.snapshot).value();
    const session::execution::readback::ReadbackAnchor anchor{action_id(),
                                                              snapshot.target_id,
                                                              call.plan->range,
                                                              call.plan->span,
                                                              call.plan->window_digest,
                                                              snapshot.around_digest,
                                                              snapshot.selected_digest,
                                                              call.plan->document_length,
                                                              call.plan->tier};
    const auto start = lifted_value<InsertionTrace>(velunor_ffi_fn_func_insertion_trace(
        shell_buffer(lowered(call.plan->tier)), shell_buffer(lowered(*prepared)), &status));
    auto planned = plan_write(*prepared, direct_target(call), anchor_bytes(anchor), start);
    if (planned.refused) return refusal(*planned.refused);
    call.write = planned.write;
    call.trace = planned.trace;
    return std::nullopt;
  }
  bool claim(Call& call) {
    CoreCallStatus status{};
    const bool live =
        velunor_ffi_fn_method_actionlease_claim(lease_clone(call), shell_buffer(lowered(action_id())), &status) != 0;
    const auto answer = received(velunor_ffi_fn_method_actionledger_claim(
        ledger_.clone(), shell_buffer(lowered(action_id())), live ? 1 : 0, &status));
    ByteReader in(answer);
    const auto tag = in.read_i32();
    if (tag == 1) return call.claimed = true;
    if (tag == 3) call.duplicate = lowered(read_value<ActionExecution>(in));
    return false;
  }

  void run(std::unique_ptr<Call> owned) {
    Call& call = *owned;
    const std::uint64_t checks = [&] {
      const std::lock_guard lock(mutex_);
      const std::uint64_t handle = next_checks_ += 2;
      calls_[handle] = &call;
      return handle;
    }();
    const auto answer = execute(call, checks);
    {
      const std::lock_guard lock(mutex_);
      calls_.erase(checks);
    }
    if (answer && call.claimed) {
      CoreCallStatus status{};
      velunor_ffi_fn_method_actionledger_finish(ledger_.clone(), shell_buffer(lowered(action_id())),
                                                shell_buffer(*answer), &status);
    }
    if (answer) {
      EXPECT_EQ(finish_insert(call.reply, *answer), "0");
    }
    CoreCallStatus status{};
    velunor_ffi_fn_free_actionlease(call.lease, &status);
    release_insert(call.reply);
    {
      const std::lock_guard lock(mutex_);
      if (!answer) ++stopped_;
      ++ended_;
    }
    changed_.notify_all();
  }

  // The execution's answer, or none when the session gave up on it.
  std::optional<Bytes> execute(Call& call, std::uint64_t checks) {
    CoreCallStatus status{};
    const auto verdict = received(velunor_ffi_fn_func_action_gate_pass(
        shell_buffer(call.action), shell_buffer(direct_transport()), 1, checks, &status));
    ByteReader in(verdict);
    if (in.read_i32() == 2) {
      if (in.read_tag().value_or(false)) in.read_i32();
      const auto refused = lowered(read_value<ActionExecution>(in));
      return call.duplicate ? *call.duplicate : refused;
    }
    WriteOutcome outcome;
    Editor editor;
    {
      std::unique_lock lock(mutex_);
      ++holding_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
      --holding_;
      outcome = outcome_;
      editor = editor_;
    }
    if (cancelled(call)) return std::nullopt;
    {
      const std::lock_guard lock(mutex_);
      ++writes_;
    }
    const DirectWrite& write = *call.write;
    const bool delivered = outcome != WriteOutcome::apiDisabled && outcome != WriteOutcome::invalidElement;
    if (delivered && (editor == Editor::applies || editor == Editor::swallowsSpace)) {
      write_into_field(write, editor == Editor::swallowsSpace);
    }

    const auto reads = std::make_shared<FieldReads>(field_);
    const auto extra = extra_read();
    const auto target = direct_target(call);
    auto first = after_write(write, target, outcome, true, ReadsShell::add(reads), extra, call.trace);
    InsertionVerdict verdict_now = first.verdict;
    if (first.pending) {
      if (const auto settling = settle(first.trace, *first.pending)) {
        InsertionTrace trace = first.trace;
        bool late = editor == Editor::settlesLate;
        while (const auto sleep = next_sleep_ms(*settling)) {
          {
            const std::lock_guard lock(mutex_);
            sleeps_ms_.push_back(*sleep);
          }
          async::spawned(sleeps_.executor(), clock_->sleep(async::Duration::from_millis(*sleep))).get();
          if (cancelled(call)) return std::nullopt;
          if (late) {
            write_into_field(write);
            late = false;
          }
          auto again = reread(*first.pending, trace);
          trace = again.trace;
          polled(*settling, again.readback);
        }
        verdict_now = finish(*settling, trace).verdict;
      }
    }
    if (verdict_now == InsertionVerdict::applied()) {
      velunor_ffi_fn_method_actionlease_writes(lease_clone(call), shell_buffer(text_bytes(write.text)), &status);
    }
    const auto report = received(velunor_ffi_fn_func_insertion_verdict_result(
        shell_buffer(lowered(verdict_now)), shell_buffer(lowered(action_id())), &status));
    return bytes({{0, 0, 0, 1}, report});
  }

  // The planned write as the editor makes it; one that swallows a space
  // drops the space just before the caret.
  void write_into_field(const DirectWrite& write, bool swallows_space = false) {
    auto units = field_->units();
    const auto caret = static_cast<std::size_t>(write.reach.caret);
    if (caret + static_cast<std::size_t>(write.reach.replaced) > units.size()) return;
    units.replace(caret, static_cast<std::size_t>(write.reach.replaced), write.inserted);
    auto end = write.reach.caret + static_cast<std::int64_t>(write.inserted.size());
    if (swallows_space && caret > 0 && units[caret - 1] == u' ') {
      units.erase(caret - 1, 1);
      --end;
    }
    field_->set_text(std::move(units), {end, end});
  }

  std::shared_ptr<async::TestClock> clock_;
  async::RuntimeHandle sleeps_;
  std::shared_ptr<InMemoryField> field_;
  Held ledger_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  WriteOutcome outcome_ = WriteOutcome::accepted;
  Editor editor_ = Editor::applies;
  bool held_ = false;
  int holding_ = 0;
  int writes_ = 0;
  int stopped_ = 0;
  int ended_ = 0;
  std::vector<std::uint32_t> sleeps_ms_;
  std::uint64_t next_checks_ = 1;
  std::map<std::uint64_t, Call*> calls_;
  std::vector<std::thread> threads_;
};

ShellExecutor* ShellExecutor::current = nullptr;

const TextInserterCallbackTable ShellExecutor::inserter_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer action, CoreBuffer target, CoreBuffer snapshot, CoreBuffer signals,
       std::uint64_t lease, std::uint64_t reply, std::int8_t* result, CoreCallStatus*) {
      auto call = std::make_unique<Call>(received(action), lift<CapturedTarget>(received(target)).value(),
                                         received(snapshot), lease, reply);
      received(signals);
      *result = 0;
      auto* executor = current;
      const std::lock_guard lock(executor->mutex_);
      executor->threads_.emplace_back(
          [executor, owned = std::move(call)]() mutable { executor->run(std::move(owned)); });
    },
    [](std::uint64_t, CoreBuffer target, CoreBuffer expected, CoreBuffer replacement, CoreBuffer grant,
       std::uint64_t reply, std::int8_t* result, CoreCallStatus*) {
      received(target);
      received(expected);
      received(replacement);
      received(grant);
      CoreCallStatus status{};
      velunor_ffi_fn_free_switchinsertedreply(reply, &status);
      *result = 0;
    },
};

const ActionGateChecksCallbackTable ShellExecutor::checks_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t handle, std::int8_t* result, CoreCallStatus*) {
      CoreCallStatus status{};
      const auto& call = current->call_at(handle);
      *result = velunor_ffi_fn_method_actionlease_is_live(current->lease_clone(call), &status);
    },
    [](std::uint64_t, CoreBuffer required, std::int8_t* result, CoreCallStatus*) {
      received(required);
      *result = 1;
    },
    [](std::uint64_t handle, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(optional_bytes(current->revalidate(current->call_at(handle))));
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) { *result = shell_buffer({0}); },
    [](std::uint64_t handle, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(optional_bytes(current->prepare(current->call_at(handle))));
    },
    [](std::uint64_t handle, std::int8_t* result, CoreCallStatus*) {
      *result = current->claim(current->call_at(handle)) ? 1 : 0;
    },
};

// The bridge over the executor's table, driven directly with a session
// lease, its writes awaited on a runtime of the test's own.
class ShellExecutorWrites : public ::testing::Test {
 protected:
  void SetUp() override { executor_.use_field(field_); }
  void TearDown() override { runtime_->shutdown_and_join(); }

  Bytes run(std::shared_ptr<execution::ActionLease> lease) { return start(std::move(lease)).get(); }
  std::future<Bytes> start(std::shared_ptr<execution::ActionLease> lease) {
    return asio::co_spawn(runtime_->handle().executor(),
                          as_bytes(bridge_.execute(insert("words", 6), field_->captured(), snapshot_of(*field_),
                                                   TargetSignals{}, std::move(lease))),
                          asio::use_future);
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(1, "inserter-tests");
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<InMemoryField> field_ = InMemoryField::make(session::testing::desktop_target(), u"Hello ", {6, 6});
  ShellExecutor executor_{clock_, runtime_->handle()};
  ports::InserterBridge bridge_{Converter<std::shared_ptr<generated::TextInserter>>::lift(inserter_handle)};
};

TEST_F(ShellExecutorWrites, TheSameActionTwiceWritesOnceAndTheSecondIsTheLedgersDuplicate) {
  EXPECT_EQ(run(session_lease()), lowered(applied()));
  EXPECT_EQ(protocol::text::utf8_from_utf16(field_->units()), "Hello words");
  // The field as it was captured again, so that only the ledger stands
  // between the second execution and a second write.
  field_->set_text(u"Hello ", {6, 6});
  EXPECT_EQ(run(session_lease()), lowered(applied())) << "the ledger's finished result";
  executor_.await_ended(2);
  EXPECT_EQ(executor_.writes(), 1);
  EXPECT_EQ(protocol::text::utf8_from_utf16(field_->units()), "Hello ");
}

TEST_F(ShellExecutorWrites, EachScriptedWriteEndsAsItsReadbackSays) {
  struct Row {
    const char* what;
    WriteOutcome outcome;
    Editor editor;
    ActionExecution execution;
    const char* field;
  };
  const std::vector<Row> rows{
      {"accepted", WriteOutcome::accepted, Editor::applies, applied(), "Hello words"},
      {"cannot complete, yet written", WriteOutcome::cannotComplete, Editor::applies, applied(), "Hello words"},
      {"an editor that swallows the space before the text", WriteOutcome::accepted, Editor::swallowsSpace, applied(),
       "Hellowords"},
      {"API disabled", WriteOutcome::apiDisabled, Editor::applies, failed(pg::ActionFailureReason::permissionDenied),
       "Hello "},
      {"invalid element", WriteOutcome::invalidElement, Editor::applies,
       failed(pg::ActionFailureReason::targetUnavailable), "Hello "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // An executor with a ledger of its own for each, as its ledger would
    // take the same action id for a duplicate.
    field_->set_text(u"Hello ", {6, 6});
    ShellExecutor fresh(clock_, runtime_->handle());
    fresh.use_field(field_);
    fresh.script(row.outcome, row.editor);
    EXPECT_EQ(run(session_lease()), lowered(row.execution));
    fresh.await_ended(1);
    EXPECT_EQ(protocol::text::utf8_from_utf16(field_->units()), row.field);
  }
}

TEST_F(ShellExecutorWrites, ALeaseEndedBeforeTheGateLeavesTheFieldUntouched) {
  const auto live = std::make_shared<std::atomic<bool>>(true);
  const auto lease = session_lease(live);
  lease->end();
  EXPECT_EQ(run(lease), lowered(ActionExecution::invalidated()));
  executor_.await_ended(1);
  EXPECT_EQ(executor_.writes(), 0);
  EXPECT_EQ(protocol::text::utf8_from_utf16(field_->units()), "Hello ");
}

TEST_F(ShellExecutorWrites, AnEditorThatSettlesLateIsReadBackAppliedOnALaterPoll) {
  executor_.script(WriteOutcome::accepted, Editor::settlesLate);
  auto answer = start(session_lease());
  clock_->wait_for_sleepers(1);
  clock_->advance(async::Duration::from_millis(50));
  EXPECT_EQ(answer.get(), lowered(applied()));
  EXPECT_EQ(executor_.sleeps(), (std::vector<std::uint32_t>{50}));
  EXPECT_EQ(protocol::text::utf8_from_utf16(field_->units()), "Hello words");
}

TEST_F(ShellExecutorWrites, AWriteTheSessionAbandonsStopsTheExecutorBeforeItWrites) {
  executor_.hold_before_write();
  asio::io_context context;
  Running running(context, bridge_.execute(insert("words", 6), field_->captured(), snapshot_of(*field_),
                                           TargetSignals{}, session_lease()));
  executor_.await_holding();
  running.abort();
  EXPECT_TRUE(running.aborted());
  executor_.release_before_write();
  executor_.await_ended(1);
  EXPECT_EQ(executor_.stopped(), 1);
  EXPECT_EQ(executor_.writes(), 0);
  EXPECT_EQ(protocol::text::utf8_from_utf16(field_->units()), "Hello ");
}

// Whole dictations of the real session over the scripted dictation server,
// its writes through the bridge and the shell's executor.
class SessionThroughTheBoundary : public ::testing::Test {
 protected:
  static session::testing::SessionHarness::Options options() {
    session::testing::SessionHarness::Options made;
    made.inserter = [](std::shared_ptr<session::testing::InMemoryExecutor>) {
      return std::make_shared<ports::InserterBridge>(
          Converter<std::shared_ptr<generated::TextInserter>>::lift(inserter_handle));
    };
    return made;
  }
  void SetUp() override { executor_.use_field(h_.field); }

  // One dictation of "hello world" up to the server's answer to its write.
  void dictate() {
    using session::ports::SessionEvent;
    using session::testing::phase_is;
    h_.arm();
    h_.hold();
    h_.started();
    h_.emit(R"({"type":"sessionAccepted"})");
    h_.microphone->push(audio::testing::quiet_tone_tenths(3));
    h_.clock->advance(async::Duration::from_millis(500));
    h_.session->hold_ended();
    ASSERT_TRUE(h_.microphone->await_closes(1));
    h_.microphone->drained();
    h_.emit(R"({"type":"transcriptFinal","text":"hello world"})");
    (void)h_.await_phase(phase_is<session::DictationPhase::Writing>());
    h_.plan(h_.insert_at_caret("hello world"));
    (void)h_.await_phase(phase_is<session::DictationPhase::Executing>());
    (void)h_.advance_until([&](const SessionEvent&) { return !h_.server->action_results().empty(); });
  }

  session::testing::SessionHarness h_{options()};
  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(1, "inserter-sleeps");
  ShellExecutor executor_{h_.clock, runtime_->handle()};
};

TEST_F(SessionThroughTheBoundary, TheTextLandsInTheFieldAndTheAttemptIsApplied) {
  dictate();
  executor_.await_ended(1);
  EXPECT_EQ(protocol::text::utf8_from_utf16(h_.field->units()), "Hello hello world");
  ASSERT_EQ(h_.server->action_results().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<pg::ActionApplied>(h_.server->action_results()[0].value()));
  runtime_->shutdown_and_join();
}

TEST_F(SessionThroughTheBoundary, AnEditorThatIgnoresTheWriteFailsAfterTheSettlePolls) {
  executor_.script(WriteOutcome::accepted, Editor::ignores);
  dictate();
  executor_.await_ended(1);
  EXPECT_EQ(protocol::text::utf8_from_utf16(h_.field->units()), "Hello ");
  EXPECT_EQ(executor_.sleeps(), (std::vector<std::uint32_t>{50, 100, 150, 200}));
  const auto results = h_.server->action_results();
  ASSERT_EQ(results.size(), 1u);
  const auto* failure = std::get_if<pg::ActionFailed>(&results[0].value());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->error(), pg::ActionFailureReason::capabilityMissing);
  runtime_->shutdown_and_join();
}

}  // namespace
}  // namespace velunor::ffi::testing::direct::inserter_bridge_test
