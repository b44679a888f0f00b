#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/control_fixture.hpp"
#include "support/dictation_trace_samples.hpp"
#include "support/gate.hpp"
#include "support/reliability_queue_harness.hpp"
#include "support/running.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/async/watched_folder.hpp"
#include "velunor/client/dictation_traces/queue.hpp"
#include "velunor/client/dictation_traces/trace_client.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace velunor::client::dictation_traces::queue {
namespace {

namespace asio = boost::asio;
namespace samples = dictation_trace_samples;
using async::Duration;
using error::ClientError;
using protocol::generated::DictationTrace;
using protocol::generated::DictationTraceOutcome;
using reliability_queue_testing::FlakyStore;
using reliability_queue_testing::uuid_of;
using testing::Gate;
using testing::wait_until;
using Command = DictationTraceCommand;

constexpr std::string_view kDevice = "device-1";
constexpr std::int64_t kNow = 1765798274000;
// Only for flushes that complete; never expected to pass.
constexpr Duration kGenerous = Duration::from_seconds(60);
// The clock flush deadlines are set on: it never moves, so a deadline is
// reached only when it is now.
const std::shared_ptr<const async::ClientClock> kStill = std::make_shared<async::TestClock>();

template <class T>
std::string described(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A sender that answers from a script and asks the authorisation before
// each upload, as the control client does.
class ScriptedSender final : public DictationTraceSending {
 public:
  asio::awaitable<TraceSubmitResult> submit(std::vector<DictationTrace> traces) override {
    return submit_authorized(std::move(traces), nullptr);
  }
  asio::awaitable<TraceSubmitResult> submit_authorized(std::vector<DictationTrace> traces,
                                                       SendAuthorization authorization) override {
    ++uploads_begun;
    changes.notify();
    if (auto gate = next(authorize_gates)) co_await gate->pass();
    if (authorization) {
      auto checking = (*authorization)();
      auto allowed = co_await std::move(checking);
      if (!allowed) {
        ++refused;
        changes.notify();
        co_return std::unexpected(allowed.error());
      }
    }
    ++submits_started;
    changes.notify();
    if (auto gate = next(submit_gates)) co_await gate->pass();
    TraceSubmitResult answer = DictationTraceOutcomes(traces.size(), DictationTraceOutcome::accepted);
    {
      std::lock_guard lock(mutex);
      submitted.push_back(traces);
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
    }
    changes.notify();
    co_return answer;
  }
  asio::awaitable<StoredDeviceResult> stored_device() override { co_return std::optional<std::string>(kDevice); }

  std::vector<std::vector<DictationTrace>> sent() {
    std::lock_guard lock(mutex);
    return submitted;
  }
  std::shared_ptr<Gate> gate_submit() {
    std::lock_guard lock(mutex);
    return submit_gates.emplace_back(std::make_shared<Gate>());
  }
  std::shared_ptr<Gate> gate_authorization() {
    std::lock_guard lock(mutex);
    return authorize_gates.emplace_back(std::make_shared<Gate>());
  }

  std::atomic<int> uploads_begun{0};
  std::atomic<int> submits_started{0};
  std::atomic<int> refused{0};
  // Told of every count above and every upload sent, for the tests that wait on them.
  testing::Changes changes;
  std::mutex mutex;
  std::deque<TraceSubmitResult> answers;
  std::vector<std::vector<DictationTrace>> submitted;

 private:
  std::shared_ptr<Gate> next(std::deque<std::shared_ptr<Gate>>& gates) {
    std::lock_guard lock(mutex);
    if (gates.empty()) return nullptr;
    auto gate = gates.front();
    gates.pop_front();
    return gate;
  }
  std::deque<std::shared_ptr<Gate>> submit_gates;
  std::deque<std::shared_ptr<Gate>> authorize_gates;
};

asio::awaitable<bool> noting(asio::awaitable<bool> waiting, std::shared_ptr<std::atomic<bool>> done) {
  const bool idle = co_await std::move(waiting);
  done->store(true);
  co_return idle;
}

std::vector<std::string> ids_of(const std::vector<DictationTraceEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.trace.attempt_id().text());
  return out;
}

std::vector<std::string> ids_of(const std::vector<DictationTrace>& traces) {
  std::vector<std::string> out;
  for (const auto& trace : traces) out.push_back(trace.attempt_id().text());
  return out;
}

std::vector<std::string> numbered(std::uint64_t from, std::uint64_t count) {
  std::vector<std::string> out;
  for (std::uint64_t n = from; n < from + count; ++n) out.push_back(uuid_of(n));
  return out;
}

TEST(DictationTraceCommand, DescribesItsCaseAndFields) {
  EXPECT_EQ(described(Command(Command::Clear{4, ReliabilityQueueClear::SwitchOff})),
            "Clear { generation: 4, why: SwitchOff }");
  EXPECT_EQ(described(Command(Command::SwitchedOn{})), "SwitchedOn");
  EXPECT_EQ(described(Command(Command::Busy{true})), "Busy(true)");
  const std::string enqueue = described(Command(Command::Enqueue{samples::trace(7), ReliabilityStamp{"device-1", 2}}));
  EXPECT_EQ(enqueue.substr(0, 16), "Enqueue { trace:");
  EXPECT_NE(enqueue.find(R"(stamp: ReliabilityStamp { device: "device-1", generation: 2 } })"), std::string::npos);
}

TEST(DictationTraceInboxTest, HandsCommandsOnInOrderOneAtATimeAndFlushEndsWhenTheQueueIsGone) {
  using Handle = DictationTraceQueue::QueueHandle;
  auto channel = async::mpsc::channel<Handle::RequestType>(64);
  DictationTraceInbox inbox(DictationTraceQueue(Handle{channel.first, nullptr}), testing::shared_runtime());
  EXPECT_TRUE(inbox.flush(kStill, Duration::zero())) << "nothing pending";

  const auto pending = [&] {
    std::vector<std::string> shown;
    inbox.inspect_pending([&](const auto& state) {
      for (const auto& command : state.pending) shown.push_back(described(command));
    });
    return shown;
  };
  const auto take = [&] {
    // Blocks until the inbox hands the next command on.
    std::optional<Handle::RequestType> request = testing::run(channel.second.receive());
    EXPECT_TRUE(request.has_value()) << "the inbox let go of the queue";
    return std::move(std::get<Handle::RequestType::Apply>(request.value().value));
  };

  inbox.submit(Command::Busy{true});
  auto first = take();
  inbox.submit(Command::Busy{false});
  inbox.submit(Command::Busy{false});
  inbox.submit(Command::SwitchedOn{});
  EXPECT_EQ(pending(), (std::vector<std::string>{"Busy(false)", "Busy(false)", "SwitchedOn"})) << "nothing is merged";
  EXPECT_FALSE(inbox.flush(kStill, Duration::zero()));
  EXPECT_FALSE(channel.second.try_receive().has_value()) << "the next command waits until the first was applied";
  EXPECT_EQ(described(first.command), "Busy(true)");
  EXPECT_NE(described(inbox).find("pending: [Busy(false), Busy(false), SwitchedOn], draining: true"), std::string::npos)
      << described(inbox);

  (void)first.done.send(std::monostate{});
  auto second = take();
  EXPECT_EQ(described(second.command), "Busy(false)");
  (void)second.done.send(std::monostate{});
  EXPECT_EQ(described(take().command), "Busy(false)");  // its completion is dropped: as if the task ended

  {
    auto gone = std::move(channel.second);  // the queue task ends
  }
  EXPECT_TRUE(inbox.flush(kStill, kGenerous));
  inbox.submit(Command::Busy{true});
  EXPECT_TRUE(inbox.flush(kStill, kGenerous));
}

struct TraceQueueTest : ::testing::Test {
  std::shared_ptr<FlakyStore> store = std::make_shared<FlakyStore>();
  std::shared_ptr<ScriptedSender> sender = std::make_shared<ScriptedSender>();
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestWallClock> wall = std::make_shared<async::TestWallClock>(kNow);
  std::atomic<bool> consent{true};
  std::atomic<int> consent_asked{0};
  // The device of the traces enqueued.
  std::string device{kDevice};
  Duration batch_interval = Duration::from_seconds(30);
  std::optional<DictationTraceInbox> inbox;

  DictationTraceInbox& start(std::shared_ptr<DictationTraceSending> traces = nullptr,
                             std::shared_ptr<reliability::store::ReliabilityQueueStore> kept_in = nullptr) {
    auto builder = DictationTraceQueue::builder(kept_in ? kept_in : store, traces ? traces : sender, clock, wall);
    builder.jitter = [](double low, double) { return low; };
    builder.batch_interval = batch_interval;
    builder.with_consent([this] {
      ++consent_asked;
      return consent.load();
    });
    inbox.emplace(builder.build(testing::shared_runtime()), testing::shared_runtime());
    return *inbox;
  }
  void submit(Command command) { inbox->submit(std::move(command)); }
  void enqueue(std::uint64_t n, std::uint64_t generation = 0) {
    submit(Command::Enqueue{samples::trace(n), ReliabilityStamp{device, generation}});
  }
  // Queues the traces while busy, so that the first upload finds them all.
  void enqueue_all(std::uint64_t from, std::uint64_t count) {
    submit(Command::Busy{true});
    for (std::uint64_t n = from; n < from + count; ++n) enqueue(n);
    submit(Command::Busy{false});
  }
  void flush() { ASSERT_TRUE(inbox->flush(kStill, kGenerous)); }
  DictationTraceQueueInspection inspect() { return testing::run(inbox->queue().inspection()).value(); }
  bool idle() { return testing::run(inbox->queue().await_idle()); }
  // Moves the clock once the wake-up timer sleeps on it.
  void advance(Duration by) {
    clock->wait_for_sleepers();
    clock->advance(by);
  }
};

TEST_F(TraceQueueTest, UploadsAtOnceInBatchesOfTenThenThirtySecondsAfterTheLastStart) {
  start();
  enqueue_all(1, 12);
  flush();
  sender->changes.wait_until([&] { return sender->sent().size() == 1; });
  EXPECT_TRUE(idle());
  EXPECT_EQ(ids_of(sender->sent()[0]), numbered(1, 10)) << "no first-upload delay";
  EXPECT_EQ(ids_of(inspect().entries), numbered(11, 2));

  advance(Duration::from_seconds(30).saturating_sub(Duration::from_nanos(1)));
  (void)inspect();
  EXPECT_EQ(sender->sent().size(), 1U) << "still waiting";
  clock->advance(Duration::from_nanos(1));
  sender->changes.wait_until([&] { return sender->sent().size() == 2; });
  EXPECT_TRUE(idle());
  EXPECT_EQ(ids_of(sender->sent()[1]), numbered(11, 2));
  EXPECT_TRUE(inspect().entries.empty());
  EXPECT_EQ(store->queue_bytes(), "");
}

TEST_F(TraceQueueTest, ConsentIsAskedForEveryTraceAndBeforeEveryUpload) {
  consent = false;
  start();
  enqueue(1);
  flush();
  EXPECT_EQ(consent_asked.load(), 1);
  EXPECT_TRUE(inspect().entries.empty()) << "refused at enqueue: dropped";

  consent = true;
  auto gate = sender->gate_authorization();
  enqueue(2);
  flush();
  sender->changes.wait_until([&] { return sender->uploads_begun == 1; });
  consent = false;
  gate->open();
  sender->changes.wait_until([&] { return sender->refused == 1; });
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_EQ(ids_of(after.entries), numbered(2, 1)) << "refused before the upload: kept";
  EXPECT_FALSE(after.backoff_until);
  EXPECT_EQ(sender->submits_started, 0);

  consent = true;
  advance(Duration::from_seconds(30));
  sender->changes.wait_until([&] { return sender->sent().size() == 1; });
  EXPECT_TRUE(idle());
  EXPECT_TRUE(inspect().entries.empty());
}

TEST_F(TraceQueueTest, BusyBeforeTheUploadCancelsItAndTheNextWakeUpAfterBusyEndsSendsTheTraces) {
  start();
  auto gate = sender->gate_authorization();
  enqueue(1);
  flush();
  sender->changes.wait_until([&] { return sender->uploads_begun == 1; });
  submit(Command::Busy{true});
  flush();
  gate->open();
  sender->changes.wait_until([&] { return sender->refused == 1; });
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_EQ(after.entries.size(), 1U);
  EXPECT_FALSE(after.backoff_until) << "a cancelled upload backs off nothing";
  EXPECT_EQ(clock->pending_sleepers(), 0U) << "nothing is planned while busy";

  submit(Command::Busy{false});
  flush();
  advance(Duration::from_seconds(30));
  sender->changes.wait_until([&] { return sender->sent().size() == 1; });
  EXPECT_TRUE(idle());
  EXPECT_TRUE(inspect().entries.empty());
}

TEST_F(TraceQueueTest, TheAnswerToABatchSentBeforeANewerClearChangesNothing) {
  sender->answers.push_back(std::unexpected(ClientError::api(*protocol::generated::ApiError::decode(
      *protocol::json::scanner::parse(R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10})"), {},
      protocol::runtime::Context{}))));
  auto gate = sender->gate_submit();
  start();
  enqueue(1);
  flush();
  sender->changes.wait_until([&] { return sender->submits_started == 1; });
  submit(Command::Clear{1, ReliabilityQueueClear::Account});
  submit(Command::Enqueue{samples::trace(1), ReliabilityStamp{std::string(kDevice), 1}});
  flush();
  gate->open();
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_EQ(ids_of(after.entries), numbered(1, 1)) << "the trace queued after the clear stays";
  EXPECT_EQ(after.generation, 1U);
  EXPECT_EQ(store->erases.load(), 1);
}

TEST_F(TraceQueueTest, AwaitIdleDuringADeliveryCompletesOnlyOnceNoDeliveryRuns) {
  batch_interval = Duration::zero();
  auto first = sender->gate_submit();
  auto second = sender->gate_submit();
  start();
  enqueue_all(1, 12);
  flush();
  sender->changes.wait_until([&] { return sender->submits_started == 1; });
  auto done = std::make_shared<std::atomic<bool>>(false);
  testing::Running<bool> waiting(noting(inbox->queue().await_idle(), done));
  (void)inspect();  // taken after the idle request, so that one is parked by now
  EXPECT_FALSE(done->load());
  first->open();
  sender->changes.wait_until([&] { return sender->submits_started == 2; });
  (void)inspect();
  EXPECT_FALSE(done->load()) << "the delivery that ended started the next one";
  second->open();
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(sender->sent().size(), 2U);
  EXPECT_TRUE(inspect().entries.empty());
}

TEST_F(TraceQueueTest, ApplyReturnsOnceTheCommandIsStoredOrAtOnceWhenTheTaskHasEnded) {
  start();
  const DictationTraceQueue queue(inbox->queue());
  testing::run(queue.apply(Command::Busy{true}));
  testing::run(queue.apply(Command::Enqueue{samples::trace(1), ReliabilityStamp{device, 0}}));
  const auto stored = DictationTraceQueueFormat::decode(store->queue_bytes());
  ASSERT_TRUE(stored);
  EXPECT_EQ(ids_of(stored->entries), numbered(1, 1)) << "stored when apply returned";

  using Handle = DictationTraceQueue::QueueHandle;
  auto channel = async::mpsc::channel<Handle::RequestType>(1);
  { auto gone = std::move(channel.second); }
  testing::run(DictationTraceQueue(Handle{channel.first, nullptr}).apply(Command::SwitchedOn{}));
}

TEST_F(TraceQueueTest, DescribesItsFieldsByName) {
  start();
  EXPECT_EQ(described(static_cast<const DictationTraceQueue&>(DictationTraceQueue(inbox->queue()))),
            "DictationTraceQueue { sender: .., _task: AbortOnDrop(..) }");
  EXPECT_EQ(described(*inbox),
            "DictationTraceInbox { shared: InboxShared { queue: DictationTraceQueue { sender: .., _task: "
            "AbortOnDrop(..) }, handle: .., state: InboxState { pending: [], draining: false } } }");
}

// The queue over the trace client to the loopback server.
struct TraceQueueRoadTest : TraceQueueTest, testing::ControlHarness {
  std::shared_ptr<DictationTraceClient> traces = std::make_shared<DictationTraceClient>(
      single_attempt_client(), credentials::DeviceCredentials(ControlHarness::store, provider));

  // A fresh queue with two traces of the enrolled device, which it uploads
  // at once.
  void upload_two() {
    TraceQueueTest::store = std::make_shared<FlakyStore>();
    device = device_id().text();
    start(traces);
    enqueue_all(1, 2);
    flush();
  }
};

TEST_F(TraceQueueRoadTest, EachServerAnswerActsOnTheQueuedTraces) {
  struct Case {
    unsigned status;
    std::string body;
    std::size_t left;
    std::optional<Duration> backoff;
    bool erased = false;
    bool not_permitted = false;
  };
  const Duration kBackOff = Duration::from_seconds(15);
  const Case cases[] = {
      {200, R"({"outcomes":["rejected","duplicate"]})", 0, std::nullopt},
      {200, R"({"outcomes":["accepted"]})", 2, kBackOff},
      {200, R"({"outcomes":["accepted","accepted","accepted"]})", 2, kBackOff},
      {200, "not json", 2, kBackOff},
      {429, R"({"_tag":"RateLimited"})", 2, Duration::from_seconds(60)},
      {429, R"({"_tag":"RateLimited","retryAfterMs":1000})", 2, Duration::from_seconds(30)},
      {500, R"({"_tag":"InternalError"})", 2, kBackOff},
      {422, R"({"_tag":"ValidationFailed","field":"traces","rule":"required"})", 0, std::nullopt},
      {400, R"({"_tag":"ValidationFailed","field":"traces","rule":"required"})", 2, kBackOff},  // wrong status
      {413, R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10})", 0, std::nullopt},
      {401, R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})", 2, kBackOff},
      {403, R"({"_tag":"Forbidden","reason":"reverificationRequired"})", 2, kBackOff},
      {403, R"({"_tag":"Forbidden","reason":"keyboardDictationOff"})", 2, kBackOff},
      {403, R"({"_tag":"Forbidden","reason":"notPermitted"})", 0, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    server.push(testing::HttpReply::with_status(c.status, c.body));
    upload_two();
    EXPECT_TRUE(idle());
    const auto after = inspect();
    EXPECT_EQ(after.entries.size(), c.left);
    EXPECT_EQ(after.backoff_until, c.backoff);
    EXPECT_EQ(!after.partition.has_value(), c.erased);
    EXPECT_EQ(after.not_permitted, c.not_permitted);
    if (c.status == 500) {
      EXPECT_EQ(after.entries.at(0).failures, 1U);
    }
  }
  // A 401 that says the token expired is refreshed once, then the repeated
  // refusal backs off.
  const std::size_t before = requests().size();
  server.push(testing::HttpReply::with_status(401, R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"));
  server.push(testing::HttpReply::with_status(401, R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"));
  upload_two();
  EXPECT_TRUE(idle());
  EXPECT_EQ(inspect().entries.size(), 2U);
  EXPECT_EQ(inspect().backoff_until, kBackOff);
  EXPECT_GE(requests().size(), before + 1);
}

TEST_F(TraceQueueRoadTest, ARevokedDeviceLosesItsCredentialsAndItsTraces) {
  server.push(testing::HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"));
  upload_two();
  EXPECT_TRUE(idle());
  const auto after = inspect();
  EXPECT_TRUE(after.entries.empty());
  EXPECT_FALSE(after.partition);
  EXPECT_EQ(TraceQueueTest::store->queue_bytes(), "");
  EXPECT_EQ(testing::run(traces->stored_device()), StoredDeviceResult(std::optional<std::string>()));
}

TEST_F(TraceQueueRoadTest, AStalledAnswerHoldsTheQueueUntilTheTestReleasesIt) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  server.respond_with([released](const testing::RecordedRequest&) {
    released.wait();
    return testing::HttpReply::with_status(200, R"({"outcomes":["accepted","accepted"]})");
  });
  upload_two();
  ASSERT_TRUE(server.wait_for_requests(1));
  auto done = std::make_shared<std::atomic<bool>>(false);
  testing::Running<bool> waiting(noting(inbox->queue().await_idle(), done));
  enqueue(3);
  flush();
  EXPECT_FALSE(done->load());
  EXPECT_EQ(inspect().entries.size(), 3U) << "commands are applied while the answer is out";
  release->set_value();
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(ids_of(inspect().entries), numbered(3, 1));
  EXPECT_EQ(requests().size(), 1U);
}

TEST_F(TraceQueueRoadTest, EveryAcknowledgedTraceSurvivesAKillAndReachesTheServer) {
  constexpr unsigned kTraces = 12;
  std::mt19937 seeded(2612);
  const std::size_t kill_after = seeded() % kTraces;
  const testing::TemporaryDirectory root;
  const std::string device = device_id().text();
  const auto child = testing::run_child(
      {"traces", root.path().string(), "org.velunor.test", device, std::to_string(kTraces)}, kill_after);
  ASSERT_GE(child.lines.size(), kill_after);

  wall->set(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
  auto kept = reliability::store::FileDictationTraceStore::store(root.path().string(), "org.velunor.test",
                                                                 std::make_shared<cache::BackupExclusion>());
  ASSERT_TRUE(kept);
  batch_interval = Duration::zero();
  server.respond_with([](const testing::RecordedRequest& request) {
    // One outcome per trace in the body.
    std::string outcomes = R"({"outcomes":[)";
    for (std::size_t at = request.body.find("attemptId"); at != std::string::npos;
         at = request.body.find("attemptId", at + 1)) {
      outcomes += outcomes.back() == '[' ? R"("accepted")" : R"(,"accepted")";
    }
    return testing::HttpReply::with_status(200, outcomes + "]}");
  });
  // The queue's file is rewritten after each answer: a wait for the queue
  // to empty re-checks at each write.
  const async::WatchedFolder watched(root.path());
  start(traces, *kept);
  const auto stored = ids_of(inspect().entries);
  for (const std::string& id : child.lines) EXPECT_NE(std::find(stored.begin(), stored.end(), id), stored.end()) << id;
  submit(Command::SwitchedOn{});  // as the core does at start-up
  flush();
  wait_until([&] { return inspect().entries.empty(); });
  EXPECT_TRUE(idle());
  std::string bodies;
  for (const auto& request : requests()) bodies += request.body;
  for (const std::string& id : child.lines) EXPECT_NE(bodies.find(id), std::string::npos) << id;
}

}  // namespace
}  // namespace velunor::client::dictation_traces::queue
