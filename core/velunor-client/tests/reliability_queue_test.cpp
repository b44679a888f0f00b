#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/control_fixture.hpp"
#include "support/gate.hpp"
#include "support/reliability_queue_harness.hpp"
#include "support/running.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/event_client.hpp"
#include "velunor/client/reliability/queue.hpp"

namespace velunor::client::reliability::queue {
namespace {

namespace asio = boost::asio;
namespace queue_testing = reliability_queue_testing;
using async::Duration;
using error::ClientError;
using protocol::generated::ReliabilityEvent;
using protocol::generated::ReliabilityEventOutcome;
using Command = ReliabilityQueueCommand;

constexpr std::string_view kDevice = "device-1";
constexpr Duration kNanosecond = Duration::from_nanos(1);
// Only for flushes that complete; never expected to pass.
constexpr Duration kGenerous = Duration::from_seconds(60);
// The clock flush deadlines are set on: it never moves, so a deadline is
// reached only when it is now.
const std::shared_ptr<const async::ClientClock> kStill = std::make_shared<async::TestClock>();

using testing::Gate;

// A sender that answers from a script and asks the authorisation before
// each call, as the control client does.
class ScriptedSender final : public ReliabilityEventSending {
 public:
  asio::awaitable<SubmitResult> submit(std::vector<ReliabilityEvent> events) override {
    return submit_authorized(std::move(events), nullptr);
  }
  asio::awaitable<SubmitResult> submit_authorized(std::vector<ReliabilityEvent> events,
                                                  SendAuthorization authorization) override {
    auto allowed = co_await authorize(authorization);
    if (!allowed) co_return std::unexpected(allowed.error());
    ++submits_started;
    changes.notify();
    if (submit_gate) co_await submit_gate->pass();
    std::lock_guard lock(mutex);
    submitted.push_back(events);
    if (answers.empty()) co_return ReliabilityOutcomes(events.size(), ReliabilityEventOutcome::accepted);
    auto answer = answers.front();
    answers.pop_front();
    co_return answer;
  }
  asio::awaitable<DiagnosticVersionResult> diagnostic_version() override {
    return diagnostic_version_authorized(nullptr);
  }
  asio::awaitable<DiagnosticVersionResult> diagnostic_version_authorized(SendAuthorization authorization) override {
    ++versions_asked;
    changes.notify();
    if (version_gate) co_await version_gate->pass();
    auto allowed = co_await authorize(authorization);
    if (!allowed) co_return std::unexpected(allowed.error());
    co_return DiagnosticVersionResult(3);
  }
  asio::awaitable<StoredDeviceResult> stored_device() override { co_return std::optional<std::string>(kDevice); }

  std::vector<std::vector<ReliabilityEvent>> sent() {
    std::lock_guard lock(mutex);
    return submitted;
  }

  std::atomic<int> versions_asked{0};
  std::atomic<int> submits_started{0};
  std::atomic<int> refused{0};
  // Told of every count above, for the tests that wait on them.
  testing::Changes changes;
  std::shared_ptr<Gate> version_gate;
  std::shared_ptr<Gate> submit_gate;
  std::mutex mutex;
  std::deque<SubmitResult> answers;
  std::vector<std::vector<ReliabilityEvent>> submitted;

 private:
  asio::awaitable<std::expected<void, ClientError>> authorize(const SendAuthorization& authorization) {
    if (!authorization) co_return std::expected<void, ClientError>();
    auto checking = (*authorization)();
    auto allowed = co_await std::move(checking);
    if (!allowed) {
      ++refused;
      changes.notify();
    }
    co_return allowed;
  }
};

asio::awaitable<bool> noting(asio::awaitable<bool> waiting, std::shared_ptr<std::atomic<bool>> done) {
  const bool idle = co_await std::move(waiting);
  done->store(true);
  co_return idle;
}

struct QueueTest : ::testing::Test {
  std::shared_ptr<queue_testing::FlakyStore> store = std::make_shared<queue_testing::FlakyStore>();
  std::shared_ptr<ScriptedSender> sender = std::make_shared<ScriptedSender>();
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestWallClock> wall =
      std::make_shared<async::TestWallClock>(queue_testing::recorded_ms() + 60000);
  std::atomic<bool> consent{true};
  std::optional<ReliabilityQueueInbox> inbox;

  ReliabilityQueueInbox& start(std::shared_ptr<ReliabilityEventSending> events = nullptr,
                               std::shared_ptr<store::ReliabilityQueueStore> kept_in = nullptr) {
    auto builder = ReliabilityQueue::builder(kept_in ? kept_in : store, events ? events : sender, clock, wall,
                                             queue_testing::test_facts());
    static_cast<ReliabilityQueueSettings&>(builder) = queue_testing::test_settings();
    builder.with_consent([this] { return consent.load(); });
    inbox.emplace(builder.build(testing::shared_runtime()), testing::shared_runtime());
    return *inbox;
  }
  void submit(Command command) { inbox->submit(std::move(command)); }
  void enqueue(std::uint64_t n) {
    submit(Command::Enqueue{queue_testing::attempt(n), false, ReliabilityStamp{std::string(kDevice), 0}, false});
  }
  void scope() { submit(Command::Scope{ReliabilityStamp{std::string(kDevice), 0}, 0}); }
  void flush() { ASSERT_TRUE(inbox->flush(kStill, kGenerous)); }
  ReliabilityQueueInspection inspect() { return testing::run(inbox->queue().inspection()).value(); }
  bool idle() { return testing::run(inbox->queue().await_idle()); }
  // One queued event whose upload starts now: the first upload waits ten
  // seconds after the scope.
  void start_uploading_one() {
    start();
    scope();
    enqueue(1);
    flush();
    advance(Duration::from_seconds(10));
  }
  // Moves the clock once the wake-up timer sleeps on it.
  void advance(Duration by) {
    clock->wait_for_sleepers();
    clock->advance(by);
  }
};

TEST_F(QueueTest, TheFirstUploadWaitsTenSecondsAfterTheScope) {
  start();
  scope();
  enqueue(1);
  enqueue(2);
  flush();
  advance(Duration::from_seconds(10).saturating_sub(kNanosecond));
  (void)inspect();
  EXPECT_EQ(clock->pending_sleepers(), 1U) << "still waiting";
  EXPECT_EQ(sender->versions_asked, 0);
  clock->advance(kNanosecond);
  sender->changes.wait_until([&] { return sender->submits_started == 1; });
  EXPECT_TRUE(idle());
  EXPECT_TRUE(inspect().entries.empty());
  ASSERT_EQ(sender->sent().size(), 1U);
  EXPECT_EQ(sender->sent()[0].size(), 2U);
}

TEST_F(QueueTest, RefusedConsentCancelsTheUploadBacksOffAndKeepsTheEntries) {
  consent = false;
  start_uploading_one();
  sender->changes.wait_until([&] { return sender->refused == 1; });
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_EQ(after.entries.size(), 1U);
  EXPECT_EQ(after.backoff_until, Duration::from_seconds(10).saturating_add(Duration::from_seconds(15)));
  EXPECT_EQ(sender->submits_started, 0);
}

TEST_F(QueueTest, AwaitIdleDuringADeliveryCompletesOnlyAfterItEnds) {
  sender->version_gate = std::make_shared<Gate>();
  start_uploading_one();
  sender->changes.wait_until([&] { return sender->versions_asked == 1; });
  auto done = std::make_shared<std::atomic<bool>>(false);
  testing::Running<bool> waiting(noting(inbox->queue().await_idle(), done));
  (void)inspect();  // taken after the idle request, so that one is parked by now
  EXPECT_FALSE(done->load());
  sender->version_gate->open();
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(sender->sent().size(), 1U);
  EXPECT_TRUE(inspect().entries.empty());
}

TEST_F(QueueTest, AnAnswerToABatchSentBeforeANewerClearChangesNothing) {
  sender->submit_gate = std::make_shared<Gate>();
  sender->answers.push_back(ReliabilityOutcomes{ReliabilityEventOutcome::rejected});
  start_uploading_one();
  sender->changes.wait_until([&] { return sender->submits_started == 1; });
  submit(Command::Clear{1, ReliabilityQueueClear::SwitchOff});
  submit(Command::Enqueue{queue_testing::attempt(2), false, ReliabilityStamp{std::string(kDevice), 1}, false});
  flush();
  sender->submit_gate->open();
  EXPECT_TRUE(idle());
  const auto after = inspect();
  ASSERT_EQ(after.entries.size(), 1U);
  EXPECT_EQ(after.counters.upload_rejected, 0U);
  EXPECT_NE(after.entries[0].encoded.find(queue_testing::uuid_of(2)), std::string::npos);
}

TEST_F(QueueTest, BusyWhileTheBatchWaitsForItsVersionStopsTheDelivery) {
  sender->version_gate = std::make_shared<Gate>();
  start_uploading_one();
  sender->changes.wait_until([&] { return sender->versions_asked == 1; });
  submit(Command::Busy{true});
  flush();
  sender->version_gate->open();
  EXPECT_TRUE(idle());
  EXPECT_EQ(sender->submits_started, 0);
  EXPECT_EQ(inspect().entries.size(), 1U);
}

TEST(ReliabilityQueueInboxTest, MarkersSupersedeOnlyTheNewestPendingMarkerAndFlushEndsWhenTheQueueIsGone) {
  using Handle = ReliabilityQueue::QueueHandle;
  auto channel = async::mpsc::channel<Handle::RequestType>(1);
  ReliabilityQueueInbox inbox(ReliabilityQueue(Handle{channel.first, nullptr}), testing::shared_runtime());
  EXPECT_TRUE(inbox.flush(kStill, Duration::zero()));

  const auto marker = [](std::uint64_t n) {
    return Command::Marker{
        in_flight::ReliabilityInFlightMarker::from_encoded(
            "r1;" + queue_testing::uuid_of(n) + ";production;capture;-;2026-12-15T11:31:14Z;1.2.3;42;beta;15"),
        ReliabilityStamp{std::string(kDevice), 0}};
  };
  const auto pending = [&] {
    std::vector<std::string> shown;
    inbox.inspect_pending([&](const auto& state) {
      for (const auto& command : state.pending) {
        std::ostringstream out;
        out << command;
        shown.push_back(out.str().substr(0, out.str().find(' ')));
        if (const auto* m = std::get_if<Command::Marker>(&command.value))
          shown.back() += m->marker->event_id.text().substr(30);
      }
    });
    return shown;
  };
  inbox.submit(Command::Busy{true});  // taken by the drain task, which then waits for it to be applied
  // Blocks until the drain task hands it on; kept unapplied.
  std::optional<Handle::RequestType> busy = testing::run(channel.second.receive());
  ASSERT_TRUE(busy.has_value());
  EXPECT_TRUE(pending().empty());
  inbox.submit(Command::Enqueue{queue_testing::attempt(1), false, ReliabilityStamp{std::string(kDevice), 0}, false});
  inbox.submit(marker(1));
  inbox.submit(marker(2));
  EXPECT_EQ(pending(), (std::vector<std::string>{"Enqueue", "Marker000002"}));
  inbox.submit(Command::Busy{false});
  inbox.submit(marker(3));
  EXPECT_EQ(pending(), (std::vector<std::string>{"Enqueue", "Marker000002", "Busy(false)", "Marker000003"}));
  EXPECT_FALSE(inbox.flush(kStill, Duration::zero()));

  {
    auto gone = std::move(channel.second);  // the queue task ends
    busy.reset();                           // with the command it held
  }
  EXPECT_TRUE(inbox.flush(kStill, kGenerous));
  inbox.submit(Command::Connectivity{});
  EXPECT_TRUE(inbox.flush(kStill, kGenerous));
}

struct QueueRoadTest : QueueTest, testing::ControlHarness {};

TEST_F(QueueRoadTest, UploadsThroughTheEventClientAndEmpties) {
  auto events = std::make_shared<ReliabilityEventClient>(
      std::make_shared<const control::ControlClient>(client),
      credentials::DeviceCredentials(testing::ControlHarness::store, provider));
  server.push(testing::HttpReply::with_status(200, R"({"diagnosticVersions":[1,2,3]})"));
  server.push(testing::HttpReply::with_status(200, R"({"outcomes":["accepted","duplicate"]})"));
  start(events);
  const std::string device = device_id().text();
  submit(Command::Scope{ReliabilityStamp{device, 0}, 0});
  for (std::uint64_t n = 1; n <= 2; ++n) {
    submit(Command::Enqueue{queue_testing::attempt(n), false, ReliabilityStamp{device, 0}, false});
  }
  flush();
  QueueTest::advance(Duration::from_seconds(10));
  ASSERT_TRUE(server.wait_for_requests(2));
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_TRUE(after.entries.empty());
  EXPECT_TRUE(after.counters.is_zero());
  EXPECT_EQ(requests()[0].target,
            operations::endpoint(operations::ControlOperation::getReliabilityDiagnosticCapabilitiesV3).path);
  EXPECT_NE(requests()[1].body.find(queue_testing::uuid_of(2)), std::string::npos);
}

TEST_F(QueueRoadTest, EveryAcknowledgedEventSurvivesAKillAndReachesTheServer) {
  constexpr unsigned kEvents = 12;
  std::mt19937 seeded(2512);
  const std::size_t kill_after = seeded() % kEvents;
  const testing::TemporaryDirectory root;
  const std::string device = device_id().text();
  const auto child = testing::run_child(
      {"enqueue", root.path().string(), "org.velunor.test", device, std::to_string(kEvents)}, kill_after);
  ASSERT_GE(child.lines.size(), kill_after);

  wall->set(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
  auto kept = store::FileReliabilityQueueStore::make(root.path().string(), "org.velunor.test",
                                                     std::make_shared<cache::BackupExclusion>());
  ASSERT_TRUE(kept);
  auto events = std::make_shared<ReliabilityEventClient>(
      std::make_shared<const control::ControlClient>(client),
      credentials::DeviceCredentials(testing::ControlHarness::store, provider));
  start(events, *kept);
  const auto stored = inspect();
  ASSERT_GE(stored.entries.size(), child.lines.size());
  // The server already had the first one: it answers "duplicate".
  std::string outcomes = R"({"outcomes":["duplicate")";
  const std::size_t sent = stored.entries.size() + (stored.report || !stored.counters.is_zero() ? 1 : 0);
  for (std::size_t i = 1; i < sent; ++i) outcomes += R"(,"accepted")";
  server.push(testing::HttpReply::with_status(200, R"({"diagnosticVersions":[3]})"));
  server.push(testing::HttpReply::with_status(200, outcomes + "]}"));
  submit(Command::Scope{ReliabilityStamp{device, 0}, 0});
  flush();
  QueueTest::advance(Duration::from_seconds(10));
  ASSERT_TRUE(server.wait_for_requests(2));
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_TRUE(after.entries.empty());
  EXPECT_EQ(after.counters.upload_rejected, 0U);
  for (const std::string& id : child.lines) EXPECT_NE(requests()[1].body.find(id), std::string::npos) << id;
}

}  // namespace
}  // namespace velunor::client::reliability::queue
