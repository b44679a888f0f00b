// Reliability diagnostics inside the core over queues whose progress the test
// decides: the device scope and its resets, the flush budget on the manual
// clock, the shutdown step, the session events' reliability steps, the
// boundary's argument refusals, the shell's observation rebuilt for the
// session, and the erasure of leftover queue files.

#include "velunor/async/spawned.hpp"
#include "velunor/ffi/reliability/core_reliability.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/ffi/events/session_events.hpp"
#include "velunor/ffi/free_functions.hpp"
#include "velunor/ffi/generated/reliability_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/ffi/values/execution_observation.hpp"

namespace velunor::ffi::reliability::core_reliability_test {
namespace {

namespace pg = protocol::generated;
namespace rq = client::reliability::queue;
namespace tq = client::dictation_traces::queue;
using async::Duration;
using session::ports::SessionEvent;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;

constexpr Duration kBudget = Duration::from_millis(250);

template <class T>
std::string described(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// An upload queue that takes one command at a time and applies it only when
// the test says so; until then its inbox is stuck on that command.
template <class Command, class Inspection>
struct HeldQueue {
  using Handle = client::upload_queue::QueueHandle<Command, Inspection>;
  using Request = typename Handle::RequestType;

  HeldQueue() : channel(async::mpsc::channel<Request>(64)) {}

  Handle handle() { return Handle{channel.first, nullptr}; }
  // Waits for the next command and keeps it unapplied.
  Command take() {
    // Blocked until the inbox sends: its send wakes the receive here.
    boost::asio::io_context here;
    auto receive = channel.second.receive();
    std::optional<typename decltype(receive)::value_type> next;
    auto received = async::spawned(here.get_executor(), async::kept_in(next, std::move(receive)));
    here.run();
    received.get();
    auto request = std::move(*next).value();  // never closed: this queue keeps a sender
    auto apply = std::move(std::get<typename Request::Apply>(request.value));
    held.push_back(std::move(apply.done));
    return std::move(apply.command);
  }

  std::pair<async::mpsc::Sender<Request>, async::mpsc::Receiver<Request>> channel;
  std::vector<async::oneshot::Sender<std::monostate>> held;
};

// The stored device id, each read held until the test opens it.
class HeldDeviceRecords final : public client::identity::DeviceRecordReading {
 public:
  boost::asio::awaitable<std::expected<std::optional<pg::DeviceId>, client::error::ClientError>> stored_device_id()
      override {
    auto [opener, opened] = async::oneshot::channel<std::monostate>();
    {
      std::lock_guard lock(mutex_);
      openers_.push_back(std::move(opener));
    }
    ++started;
    async::test_changes().notify();
    auto waiting = opened.receive();
    (void)co_await std::move(waiting);
    std::optional<std::string> device_now;
    bool failing = false;
    {
      std::lock_guard lock(mutex_);
      device_now = device;
      failing = fails;
    }
    ++finished;
    async::test_changes().notify();
    if (failing) co_return std::unexpected(client::error::ClientError::local(client::error::LocalFailure::credentials));
    if (!device_now) co_return std::optional<pg::DeviceId>();
    co_return std::optional<pg::DeviceId>(*pg::DeviceId::make(protocol::runtime::NativeText::from_text(*device_now)));
  }
  // Lets every read that waits go on.
  void open() {
    std::vector<async::oneshot::Sender<std::monostate>> opening;
    {
      std::lock_guard lock(mutex_);
      opening.swap(openers_);
    }
    for (auto& opener : opening) (void)opener.send(std::monostate{});
  }
  // Lets the read that began last go on; the others keep waiting.
  void open_newest() {
    std::optional<async::oneshot::Sender<std::monostate>> opening;
    {
      std::lock_guard lock(mutex_);
      if (openers_.empty()) return;
      opening.emplace(std::move(openers_.back()));
      openers_.pop_back();
    }
    (void)opening->send(std::monostate{});
  }
  void answer(std::optional<std::string> next, bool failing = false) {
    std::lock_guard lock(mutex_);
    device = std::move(next);
    fails = failing;
  }
  std::optional<std::string> stored() const {
    std::lock_guard lock(mutex_);
    return device;
  }

  std::atomic<int> started{0};
  std::atomic<int> finished{0};

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> device = "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01";
  bool fails = false;
  std::vector<async::oneshot::Sender<std::monostate>> openers_;
};

struct Diagnostics : ::testing::Test {
  Diagnostics() {
    // One worker: a refresh that has read its device finishes before a task
    // spawned after the read.
    runtime = *async::CoreRuntime::with_workers(1, "reliability-test");
    queue = std::make_shared<rq::ReliabilityQueueInbox>(rq::ReliabilityQueue(events.handle()), runtime->handle());
    trace_inbox =
        std::make_shared<tq::DictationTraceInbox>(tq::DictationTraceQueue(traces.handle()), runtime->handle());
    auto facts = session::reliability::ReliabilityClientFacts::of("1.2.3", "42", "production", 15);
    auto recorder = session::reliability::ReliabilityRecorder::make(
        *facts, queue, [] { return true; }, [] { return true; },
        std::make_shared<async::TestWallClock>(1'700'000'000'000));
    recorder.set_traces(trace_inbox, clock);
    reliability = std::make_shared<CoreReliability>(CoreReliability::Parts{
        .recorder = recorder,
        .queue = queue,
        .traces = trace_inbox,
        .device_records = records,
        .runtime = runtime->handle(),
        .clock = clock,
        .detail = std::nullopt,
    });
  }
  ~Diagnostics() override {
    records->open();
    runtime->shutdown();
  }

  // Everything spawned on the runtime so far has had its turn.
  void settled() {
    auto marker = async::spawned(runtime->handle().executor(), []() -> boost::asio::awaitable<void> { co_return; }());
    marker.get();
  }
  // A refresh that reads `device` and has finished with it.
  void refreshed_while(const std::function<void()>& meanwhile) {
    const int before = records->finished.load();
    reliability->refresh_scope();
    async::test_changes().wait_until([&] { return records->started.load() > before; });
    meanwhile();
    records->open();
    async::test_changes().wait_until([&] { return records->finished.load() > before; });
    settled();
  }
  bool events_idle() const {
    bool idle = false;
    queue->inspect_pending([&](const auto& state) { idle = !state.draining && state.pending.empty(); });
    return idle;
  }
  bool traces_idle() const {
    bool idle = false;
    trace_inbox->inspect_pending([&](const auto& state) { idle = !state.draining && state.pending.empty(); });
    return idle;
  }
  // Applies whatever the inboxes hold until both are idle. The inboxes run on
  // the runtime's one worker: once it has had its turn, an inbox that is not
  // idle has handed its command to the queue, so every round applies one.
  void drain() {
    for (;;) {
      settled();
      const bool events_done = events_idle();
      const bool traces_done = traces_idle();
      if (events_done && traces_done) return;
      if (!events_done) {
        if (auto taken = events.channel.second.try_receive()) {
          auto& apply = std::get<decltype(events)::Request::Apply>(taken->value);
          applied_events.push_back(described(apply.command));
          (void)apply.done.send(std::monostate{});
        }
      }
      if (!traces_done) {
        if (auto taken = traces.channel.second.try_receive()) {
          (void)std::get<decltype(traces)::Request::Apply>(taken->value).done.send(std::monostate{});
        }
      }
    }
  }

  // The event queue's commands that drain applied, as they print.
  std::vector<std::string> applied_events;
  std::shared_ptr<async::CoreRuntime> runtime;
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  HeldQueue<rq::ReliabilityQueueCommand, rq::ReliabilityQueueInspection> events;
  HeldQueue<tq::DictationTraceCommand, tq::DictationTraceQueueInspection> traces;
  std::shared_ptr<rq::ReliabilityQueueInbox> queue;
  std::shared_ptr<tq::DictationTraceInbox> trace_inbox;
  std::shared_ptr<HeldDeviceRecords> records = std::make_shared<HeldDeviceRecords>();
  std::shared_ptr<CoreReliability> reliability;
};

// ---- The device scope ----

TEST_F(Diagnostics, AResetDuringAScopeRefreshWinsAndAClearThatKeepsTheDeviceDoesNot) {
  refreshed_while([] {});
  ASSERT_EQ(reliability->scoped_device(), records->stored()) << "a refresh applies the stored device";

  struct Row {
    const char* name;
    std::function<void(CoreReliability&)> meanwhile;
    bool applied;
  };
  const std::vector<Row> rows{
      {"clear(true)", [](CoreReliability& r) { r.clear(true); }, false},
      {"account reset", [](CoreReliability& r) { r.account_reset(); }, false},
      {"clear(false)", [](CoreReliability& r) { r.clear(false); }, true},
      {"switched(false)", [](CoreReliability& r) { r.switched(false); }, true},
  };
  for (const auto& row : rows) {
    records->answer(std::string("0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a0") + std::to_string(&row - rows.data() + 2));
    refreshed_while([&] { row.meanwhile(*reliability); });
    if (row.applied) {
      EXPECT_EQ(reliability->scoped_device(), records->stored()) << row.name;
    } else {
      EXPECT_EQ(reliability->scoped_device(), std::nullopt) << row.name << ": the read device is discarded";
    }
  }
}

// The read at assembly can still be under way when the device is enrolled
// and the scope read again: the later read's device stays, whichever of the
// two ends last.
TEST_F(Diagnostics, AReadThatEndsAfterALaterOneBeganLeavesTheLaterOnesDevice) {
  records->answer(std::nullopt);
  reliability->refresh_scope();
  async::test_changes().wait_until([&] { return records->started.load() == 1; });
  reliability->refresh_scope();
  async::test_changes().wait_until([&] { return records->started.load() == 2; });
  records->answer("0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a05");
  records->open_newest();
  async::test_changes().wait_until([&] { return records->finished.load() == 1; });
  settled();
  ASSERT_EQ(reliability->scoped_device(), records->stored());
  // The older read answers what was stored when it read: nothing.
  records->answer(std::nullopt);
  records->open();
  async::test_changes().wait_until([&] { return records->finished.load() == 2; });
  settled();
  EXPECT_EQ(reliability->scoped_device(), std::optional<std::string>("0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a05"));
}

TEST_F(Diagnostics, ClearingWithoutTheDeviceKeepsScopeAndEpochAndSwitchingOffIsTheSame) {
  refreshed_while([] {});
  const auto device = reliability->scoped_device();
  ASSERT_TRUE(device);

  const auto before = reliability->generation();
  reliability->clear(false);
  const auto after_clear = reliability->generation();
  EXPECT_EQ(reliability->scoped_device(), device);
  reliability->switched(false);
  EXPECT_EQ(reliability->scoped_device(), device);
  EXPECT_EQ(reliability->generation() - after_clear, after_clear - before)
      << "switching off moves the generation as a clear does";
  // The epoch did not move: a refresh after both still applies its device.
  records->answer("0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a09");
  refreshed_while([&] { reliability->clear(false); });
  EXPECT_EQ(reliability->scoped_device(), records->stored());
}

TEST_F(Diagnostics, AFailedReadLeavesTheScopeAsItWas) {
  refreshed_while([] {});
  const auto device = reliability->scoped_device();
  const auto generation = reliability->generation();
  records->answer("0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a07", true);
  refreshed_while([] {});
  EXPECT_EQ(reliability->scoped_device(), device);
  EXPECT_EQ(reliability->generation(), generation);
}

// ---- The flush budget ----

TEST_F(Diagnostics, AFlushOfIdleQueuesAnswersAtOnceAndAStuckQueueSpendsTheWholeBudgetOnce) {
  EXPECT_TRUE(reliability->flush()) << "nothing pending: no time passes";

  struct Row {
    const char* name;
    bool events_stuck;
    bool traces_stuck;
  };
  for (const Row& row : {Row{"events", true, false}, Row{"traces", false, true}, Row{"both", true, true}}) {
    if (row.events_stuck) queue->submit(rq::ReliabilityQueueCommand::Busy{true});
    if (row.traces_stuck) trace_inbox->submit(tq::DictationTraceCommand::Busy{true});
    if (row.events_stuck) (void)events.take();
    if (row.traces_stuck) (void)traces.take();
    // Nothing else here sleeps on the clock: the one sleeper is the deadline.
    auto flushing = std::async(std::launch::async, [&] { return reliability->flush(); });
    clock->wait_for_sleepers(1);
    // One budget for both: with both stuck, the trace queue gets nothing.
    clock->advance(kBudget);
    EXPECT_FALSE(flushing.get()) << row.name;
    async::test_changes().wait_until([&] { return clock->pending_sleepers() == 0; });
    // Applying what was stuck empties the inboxes again.
    for (auto& done : events.held) (void)done.send(std::monostate{});
    for (auto& done : traces.held) (void)done.send(std::monostate{});
    events.held.clear();
    traces.held.clear();
    // The inboxes take their applied commands' ends on the runtime's worker.
    do {
      settled();
    } while (!events_idle() || !traces_idle());
    EXPECT_TRUE(reliability->flush()) << row.name;
  }
}

TEST_F(Diagnostics, TheShutdownStepWaitsForAStuckQueueAtMostTheBudget) {
  queue->submit(rq::ReliabilityQueueCommand::Busy{true});
  (void)events.take();
  auto step = async::spawned(runtime->handle().executor(), CoreReliability::flushed_at_shutdown(reliability));
  // The step's own limit and the flush's deadline.
  clock->wait_for_sleepers(2);
  clock->advance(kBudget);
  step.get();
  for (auto& done : events.held) (void)done.send(std::monostate{});
}

// ---- The session events' reliability steps ----

// Looks at both inboxes whenever the shell hears of an event.
class InboxWatchingObserver final : public generated::CoreObserver {
 public:
  InboxWatchingObserver(std::shared_ptr<rq::ReliabilityQueueInbox> queue,
                        std::shared_ptr<tq::DictationTraceInbox> traces)
      : queue_(std::move(queue)), traces_(std::move(traces)) {}

  std::expected<void, generated::PortFailure> on_event(const generated::CoreEvent& event) override {
    std::size_t queued = 0;
    queue_->inspect_pending([&](const auto& s) { queued += s.pending.size() + (s.draining ? 1 : 0); });
    traces_->inspect_pending([&](const auto& s) { queued += s.pending.size() + (s.draining ? 1 : 0); });
    std::lock_guard lock(mutex_);
    seen.push_back({event, queued});
    return {};
  }

  std::mutex mutex_;
  std::vector<std::pair<generated::CoreEvent, std::size_t>> seen;

 private:
  std::shared_ptr<rq::ReliabilityQueueInbox> queue_;
  std::shared_ptr<tq::DictationTraceInbox> traces_;
};

TEST_F(Diagnostics, BusyReachesTheShellFirstThenTheEventQueueThenTheTraceQueue) {
  auto observer = std::make_shared<InboxWatchingObserver>(queue, trace_inbox);
  events::SessionEvents fan_out(observer, events::ScreenTaps{}, reliability);
  EXPECT_EQ(fan_out.debug(), "SessionEvents { reliability: true, .. }");

  for (const bool busy : {true, false}) {
    drain();
    fan_out.notify(SessionEvent{SessionEvent::Busy{busy}});
    {
      std::lock_guard lock(observer->mutex_);
      ASSERT_FALSE(observer->seen.empty());
      EXPECT_EQ(observer->seen.back().first, generated::CoreEvent{generated::CoreEvent::busy{busy}});
      EXPECT_EQ(observer->seen.back().second, 0U) << "the shell hears first";
    }
    const std::string expected = busy ? "Busy(true)" : "Busy(false)";
    EXPECT_EQ(described(events.take()), expected);
    EXPECT_EQ(described(traces.take()), expected);
    (void)events.held.back().send(std::monostate{});
    (void)traces.held.back().send(std::monostate{});
  }
}

TEST_F(Diagnostics, ProgressAndAnAttemptEndNoScreenTookReachTheRecorderOnce) {
  refreshed_while([] {});
  drain();
  auto observer = std::make_shared<InboxWatchingObserver>(queue, trace_inbox);
  events::SessionEvents fan_out(observer, events::ScreenTaps{}, reliability);
  const session::DictationAttemptId attempt{1};

  applied_events.clear();
  fan_out.notify(SessionEvent{SessionEvent::Progress{{attempt, pg::ReliabilityStage::capture, std::nullopt, false}}});
  drain();
  ASSERT_FALSE(applied_events.empty());
  EXPECT_EQ(applied_events.front().rfind("Marker", 0), 0U) << applied_events.front();

  applied_events.clear();
  fan_out.notify(SessionEvent{SessionEvent::AttemptEnd{session::reliability::DictationAttemptEnd::make(
      attempt, std::nullopt, std::nullopt, pg::ReliabilityOperation::insert,
      session::DictationTerminal{pg::SessionOutcome(pg::SessionOutcome::Applied)}, false)}});
  drain();
  std::size_t enqueued = 0;
  for (const auto& command : applied_events) enqueued += command.rfind("Enqueue", 0) == 0 ? 1 : 0;
  EXPECT_EQ(enqueued, 1U) << "one event for the one end";
  std::lock_guard lock(observer->mutex_);
  ASSERT_EQ(observer->seen.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<generated::CoreEvent::attemptEnded>(observer->seen[1].first.value));
}

// A bar that takes an attempt end reports it to the recorder itself; the
// fan-out must not report it a second time.
TEST_F(Diagnostics, AnAttemptEndABarTookReachesTheBarAndNotTheRecorderFromTheFanOut) {
  refreshed_while([] {});
  drain();
  auto bar_queue = async::mpsc::unbounded_channel<features::bar::host::Pumped>();
  auto slot = std::make_shared<screens::BarSlot>();
  slot->install(screens::SessionScreenLink{screens::SessionScreenLink::Bar{
      features::bar::host::BarLink(bar_queue.first, std::make_shared<features::bar::host::LevelGate>(nullptr))}});
  auto observer = std::make_shared<InboxWatchingObserver>(queue, trace_inbox);
  events::SessionEvents fan_out(observer, events::ScreenTaps{nullptr, slot, std::nullopt}, reliability);

  applied_events.clear();
  const auto end = session::reliability::DictationAttemptEnd::make(
      session::DictationAttemptId{1}, std::nullopt, std::nullopt, pg::ReliabilityOperation::insert,
      session::DictationTerminal{pg::SessionOutcome(pg::SessionOutcome::Applied)}, false);
  fan_out.notify(SessionEvent{SessionEvent::AttemptEnd{end}});
  drain();
  for (const auto& command : applied_events) EXPECT_NE(command.rfind("Enqueue", 0), 0U) << command;
  auto taken = bar_queue.second.try_receive();
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(std::get<features::bar::BarInput>(taken->value) ==
              features::bar::BarInput{features::bar::BarInput::Ended{end}});
  std::lock_guard lock(observer->mutex_);
  ASSERT_EQ(observer->seen.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<generated::CoreEvent::attemptEnded>(observer->seen[0].first.value))
      << "the shell hears of the end either way";
}

TEST_F(Diagnostics, AnAccountEventInFlightDiscardsTheRefreshedDeviceAndStillReachesTheShell) {
  auto observer = std::make_shared<InboxWatchingObserver>(queue, trace_inbox);
  events::SessionEvents fan_out(observer, events::ScreenTaps{}, reliability);
  for (const auto& event :
       {SessionEvent{SessionEvent::ReauthenticationRequired{}}, SessionEvent{SessionEvent::EnrollmentRequired{}},
        SessionEvent{SessionEvent::AccountDeletionPending{}}}) {
    refreshed_while([&] { fan_out.notify(event); });
    EXPECT_EQ(reliability->scoped_device(), std::nullopt) << event.value.index();
  }
  std::lock_guard lock(observer->mutex_);
  ASSERT_EQ(observer->seen.size(), 3U);
  EXPECT_EQ(observer->seen[0].first, generated::CoreEvent{generated::CoreEvent::reauthenticationRequired{}});
}

TEST(SessionEventsWithoutReliability, AccountEventsReachTheShellAndNoQueueHearsOfBusy) {
  class Recording final : public generated::CoreObserver {
   public:
    std::expected<void, generated::PortFailure> on_event(const generated::CoreEvent& event) override {
      seen.push_back(event);
      return {};
    }
    std::vector<generated::CoreEvent> seen;
  };
  auto observer = std::make_shared<Recording>();
  events::SessionEvents fan_out(observer, events::ScreenTaps{});
  fan_out.notify(SessionEvent{SessionEvent::ReauthenticationRequired{}});
  fan_out.notify(SessionEvent{SessionEvent::Busy{true}});
  EXPECT_EQ(observer->seen,
            (std::vector<generated::CoreEvent>{generated::CoreEvent{generated::CoreEvent::reauthenticationRequired{}},
                                               generated::CoreEvent{generated::CoreEvent::busy{true}}}));
}

// ---- The boundary's argument refusals ----

TEST_F(Diagnostics, ABooleanOtherThanZeroOrOneAndAStatusOutsideItsCasesAreRefusedNamingTheArgument) {
  const auto handle = Converter<std::shared_ptr<CoreReliability>>::lower(reliability);
  struct Row {
    const char* entry;
    std::function<void(std::uint64_t, CoreCallStatus*)> call;
    std::string message;
  };
  const std::vector<Row> rows{
      {"clear", [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_corereliability_clear(h, 2, s); },
       "Failed to convert arg 'unscoped':\nunexpected byte for Boolean"},
      {"switched", [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_corereliability_switched(h, 2, s); },
       "Failed to convert arg 'on':\nunexpected byte for Boolean"},
      {"hotkey_status",
       [](std::uint64_t h, CoreCallStatus* s) {
         velunor_ffi_fn_method_corereliability_hotkey_status(h, shell_buffer({0, 0, 0, 8, 0, 0, 0, 0, 0}), s);
       },
       "Failed to convert arg 'report':\nInvalid ReliabilityHotkeyStatus enum value: 8"},
  };
  for (const auto& row : rows) {
    CoreCallStatus clone_status{};
    const auto receiver = velunor_ffi_fn_clone_corereliability(handle, &clone_status);
    CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
    row.call(receiver, &status);
    EXPECT_EQ(status.code, 2) << row.entry;
    const auto message = received(status.error_buf);
    EXPECT_EQ(std::string(message.begin(), message.end()), row.message) << row.entry;
  }
  CoreCallStatus freed{};
  velunor_ffi_fn_free_corereliability(handle, &freed);
}

// ---- The shell's observation, rebuilt ----

generated::ExecutionTraceStep trace_step(std::int64_t duration_ms, generated::ExecutionTraceValue value) {
  return generated::ExecutionTraceStep{
      pg::DictationTraceStepName::clientExecution,
      std::nullopt,
      0,
      duration_ms,
      pg::DictationTraceStatus::ok,
      {generated::ExecutionTraceAttribute{pg::DictationTraceAttributeKey::velunorRoute, std::move(value)}}};
}

generated::ReliabilityAttemptDiagnosticV3 diagnostic(std::int64_t elapsed_ms) {
  return generated::ReliabilityAttemptDiagnosticV3{
      pg::ReliabilityDiagnosticCompleteness::complete,
      "14.2.0",
      true,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      {generated::ReliabilityDiagnosticStepV3{elapsed_ms, pg::ReliabilityStage::execution, std::nullopt, std::nullopt,
                                              pg::ReliabilityDiagnosticStepV3Result::passed, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      generated::ReliabilityFailureBoundary{pg::ReliabilityAudioFailureBoundary::framesStopped, std::nullopt}};
}

generated::ExecutionObservation observation() {
  // Every optional field absent.
  return generated::ExecutionObservation{
      *pg::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222")),
      pg::ReliabilityOperation::insert,
      session::execution::ActionExecution::invalidated(),
      true,
      pg::ReliabilityAppClass::document,
      pg::ReliabilitySupportedApp::notes,
      pg::ReliabilityTargetRole::textArea,
      pg::ReliabilityRoute::direct,
      pg::ReliabilityLedger::none,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt};
}

TEST(ObservationValues, AnInvalidDiagnosticOrTraceIsDroppedAndTheRestKept) {
  struct Row {
    const char* name;
    std::int64_t elapsed_ms;
    std::int64_t step_duration_ms;
    bool diagnostic_kept;
    bool trace_kept;
  };
  const std::vector<Row> rows{
      {"both valid", 120, 12, true, true},
      {"diagnostic elapsed negative", -1, 12, false, true},
      {"trace step too long", 120, 600001, true, false},
  };
  for (const auto& row : rows) {
    auto shell = observation();
    shell.writes = 2;
    shell.used_clipboard = false;
    shell.diagnostic = diagnostic(row.elapsed_ms);
    generated::ExecutionTraceRecord trace{
        {trace_step(5, {generated::ExecutionTraceValue::number{3}}),
         trace_step(row.step_duration_ms, {generated::ExecutionTraceValue::route{pg::ReliabilityRoute::pasteOnly}})},
        true};
    trace.steps[1].parent = 0;
    shell.trace = trace;
    const auto kept = values::observation_of(shell);
    EXPECT_EQ(kept.action_id, "22222222-2222-4222-8222-222222222222") << row.name;
    EXPECT_EQ(kept.execution, std::nullopt) << row.name << ": an invalidated write reports no result";
    EXPECT_TRUE(kept.joined) << row.name;
    EXPECT_EQ(kept.supported_app, pg::ReliabilitySupportedApp::notes) << row.name;
    EXPECT_EQ(kept.writes, 2) << row.name;
    EXPECT_EQ(kept.used_clipboard, false) << row.name;
    const auto rebuilt = values::checked(*shell.diagnostic);
    EXPECT_EQ(kept.diagnostic.has_value(), row.diagnostic_kept)
        << row.name << ": " << (rebuilt ? std::string("valid") : rebuilt.error());
    ASSERT_EQ(kept.trace.has_value(), row.trace_kept) << row.name;
    if (kept.trace) {
      EXPECT_TRUE(kept.trace->truncated);
      ASSERT_EQ(kept.trace->steps.size(), 2U);
      EXPECT_EQ(kept.trace->steps[0].name, "client.execution");
      EXPECT_EQ(kept.trace->steps[1].parent, 0U);
      EXPECT_EQ(kept.trace->steps[1].attributes.at(0).value(),
                pg::DictationTraceAttributeValue(
                    *pg::DictationTraceToken::make(protocol::runtime::NativeText::from_text("pasteOnly"))));
    }
    if (kept.diagnostic) {
      EXPECT_EQ(kept.diagnostic->steps().at(0).elapsed_ms(), 120);
      ASSERT_TRUE(kept.diagnostic->boundary());
      EXPECT_EQ(kept.diagnostic->boundary()->audio_failure(), pg::ReliabilityAudioFailureBoundary::framesStopped);
    }
  }
}

TEST(ObservationValues, EveryTraceValueBecomesItsTokenAndACodeMustBeOne) {
  using V = generated::ExecutionTraceValue;
  const auto token = [](std::string_view text) {
    return pg::DictationTraceAttributeValue(
        *pg::DictationTraceToken::make(protocol::runtime::NativeText::from_text(text)));
  };
  struct Row {
    V value;
    std::optional<pg::DictationTraceAttributeValue> expected;
  };
  const std::vector<Row> rows{
      {V{V::number{-4}}, pg::DictationTraceAttributeValue(std::int64_t{-4})},
      {V{V::refusal{pg::ReliabilityFailedCheck::leaseLost}},
       token(pg::ReliabilityFailedCheck(pg::ReliabilityFailedCheck::leaseLost).literal())},
      {V{V::gate{pg::ReliabilityGate::entered}}, token("entered")},
      {V{V::result{pg::ReliabilityWriteOutcome::accepted}},
       token(pg::ReliabilityWriteOutcome(pg::ReliabilityWriteOutcome::accepted).literal())},
      {V{V::readback{pg::ReliabilityReadbackAvailability::available}},
       token(pg::ReliabilityReadbackAvailability(pg::ReliabilityReadbackAvailability::available).literal())},
      {V{V::readbackVerdict{pg::ReliabilityReadback::matches}},
       token(pg::ReliabilityReadback(pg::ReliabilityReadback::matches).literal())},
      {V{V::restore{pg::ReliabilityRestore::restored}},
       token(pg::ReliabilityRestore(pg::ReliabilityRestore::restored).literal())},
      {V{V::route{pg::ReliabilityRoute::pasteOnly}}, token("pasteOnly")},
      {V{V::supportedApp{pg::ReliabilitySupportedApp::vscode}}, token("vscode")},
      {V{V::appClass{pg::ReliabilityAppClass::code}}, token("code")},
      {V{V::targetRole{pg::ReliabilityTargetRole::textArea}},
       token(pg::ReliabilityTargetRole(pg::ReliabilityTargetRole::textArea).literal())},
      {V{V::reaimStop{pg::DictationReaimStop::noCaret}}, token("noCaret")},
      {V{V::reaimGap{pg::DictationReaimGap::pasteOnly}}, token("pasteOnly")},
      {V{V::reaimAdmission{pg::DictationReaimAdmission::textHidden}}, token("textHidden")},
      {V{V::code{"keyboard.stop_reason"}}, token("keyboard.stop_reason")},
      {V{V::code{"Capitalised"}}, std::nullopt},
      {V{V::code{""}}, std::nullopt},
  };
  for (const auto& row : rows) {
    const auto made = values::token(row.value);
    if (row.expected) {
      ASSERT_TRUE(made) << row.value.value.index() << ": " << made.error();
      EXPECT_EQ(*made, *row.expected) << row.value.value.index();
    } else {
      ASSERT_FALSE(made) << row.value.value.index();
      EXPECT_EQ(made.error().rfind("DictationTraceToken: ", 0), 0U) << made.error();
    }
  }
}

// ---- Leftover queue files ----

class LeftoverQueues : public ::testing::Test {
 protected:
  LeftoverQueues() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-leftovers-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    base = pattern;
  }
  ~LeftoverQueues() override {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  // The two queue files of `name` under `root`.
  std::vector<std::filesystem::path> leave(const std::filesystem::path& root, const std::string& name) {
    const std::vector<std::filesystem::path> files{
        root / name / "ReliabilityQueue" / "reliability-queue.v1.json",
        root / name / "ReliabilityQueue" / "in-flight.v1",
        root / name / "DictationTraceQueue" / "dictation-trace-queue.v1.json"};
    for (const auto& file : files) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << "{}";
    }
    return files;
  }
  static bool any_left(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
      if (std::filesystem::exists(file)) return true;
    }
    return false;
  }
  static bool all_left(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
      if (!std::filesystem::exists(file)) return false;
    }
    return true;
  }

  std::filesystem::path base;
};

TEST_F(LeftoverQueues, BothQueuesOfTheBundleAreErasedAndNothingOutsideIt) {
  const auto root = base / "support";
  std::filesystem::create_directories(root);
  const auto ours = leave(root, "com.velunor.tests");
  const auto neighbour = leave(root, "com.velunor.other");
  const auto victim = leave(base, "victim");
  const auto hidden = leave(root, ".hidden");

  reliability_queue_erase_if_present(root.string(), "com.velunor.tests");
  EXPECT_FALSE(any_left(ours));
  EXPECT_TRUE(std::filesystem::is_directory(root / "com.velunor.tests" / "ReliabilityQueue"))
      << "the directory stays for the next run";
  EXPECT_TRUE(all_left(neighbour));

  struct Row {
    std::string root;
    std::string name;
    const std::vector<std::filesystem::path>* kept;
  };
  const std::vector<Row> rows{
      {root.string(), "../victim", &victim},
      {root.string(), ".hidden", &hidden},
      {std::filesystem::relative(root, std::filesystem::current_path()).string(), "com.velunor.other", &neighbour},
  };
  for (const auto& row : rows) {
    reliability_queue_erase_if_present(row.root, row.name);
    EXPECT_TRUE(all_left(*row.kept)) << row.root << " " << row.name;
  }
}

TEST_F(LeftoverQueues, ADirectoryWithoutQueueFilesIsLeftAsItWas) {
  const auto root = base / "support";
  std::filesystem::create_directories(root / "com.velunor.tests" / "Other");
  std::ofstream(root / "com.velunor.tests" / "Other" / "kept.txt") << "kept";
  reliability_queue_erase_if_present(root.string(), "com.velunor.tests");
  EXPECT_TRUE(std::filesystem::exists(root / "com.velunor.tests" / "Other" / "kept.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "com.velunor.tests" / "ReliabilityQueue"));
  EXPECT_FALSE(std::filesystem::exists(root / "com.velunor.tests" / "DictationTraceQueue"));
}

}  // namespace
}  // namespace velunor::ffi::reliability::core_reliability_test
