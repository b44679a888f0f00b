// The recorder over the real queues and file stores, uploading to a
// loopback HTTPS server, and recovering an attempt cut short by a crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "reliability_test_support.hpp"
#include "support/child_process.hpp"
#include "support/control_fixture.hpp"
#include "support/running.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/async/watched_folder.hpp"
#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/dictation_traces/queue.hpp"
#include "velunor/client/dictation_traces/trace_client.hpp"
#include "velunor/client/reliability/event_client.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/queue.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/session/reliability/recorder.hpp"

namespace velunor::session::reliability {
namespace {

using namespace testing;
namespace ct = client::testing;
namespace rq = client::reliability::queue;
namespace tq = client::dictation_traces::queue;
using client::operations::ControlOperation;

constexpr std::int64_t kNow = 1797494400000;  // 2026-12-17T08:00:00Z
constexpr std::string_view kName = "org.velunor.test";
const auto kGenerous = async::Duration::from_seconds(60);
// The clock flush deadlines are set on; it never moves.
const std::shared_ptr<const async::ClientClock> kStill = std::make_shared<async::TestClock>();

bool targets(const client::testing::RecordedRequest& request, ControlOperation operation) {
  return request.target.substr(0, request.target.find('?')) == client::operations::endpoint(operation).path;
}

// The number of elements of the body's array member.
std::size_t count_of(const std::string& body, std::string_view member) {
  const auto parsed = protocol::json::scanner::parse(body);
  if (!parsed) return 0;
  const auto* array = parsed->get(member);
  return array != nullptr && array->if_array() != nullptr ? array->if_array()->size() : 0;
}

std::string accepted(std::size_t count) {
  std::string outcomes = R"({"outcomes":[)";
  for (std::size_t i = 0; i < count; ++i) outcomes += i == 0 ? R"("accepted")" : R"(,"accepted")";
  return outcomes + "]}";
}

bool has_marker_file(const std::filesystem::path& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() == "in-flight.v1") return true;
  }
  return false;
}

struct RecorderRoadTest : ::testing::Test, ct::ControlHarness {
  RecorderRoadTest() {
    server.respond_with([](const ct::RecordedRequest& request) {
      if (targets(request, ControlOperation::getReliabilityDiagnosticCapabilitiesV3)) {
        return ct::HttpReply::with_status(200, R"({"diagnosticVersions":[1,2,3]})");
      }
      if (targets(request, ControlOperation::submitReliabilityEvents)) {
        return ct::HttpReply::with_status(200, accepted(count_of(request.body, "events")));
      }
      if (targets(request, ControlOperation::submitDictationTraces)) {
        return ct::HttpReply::with_status(200, accepted(count_of(request.body, "traces")));
      }
      return ct::HttpReply::with_status(404);
    });
  }

  // The reliability and trace queues over their files, as the core builds
  // them, and a recorder feeding both.
  ReliabilityRecorder start() {
    const auto control = std::make_shared<const client::control::ControlClient>(client);
    auto store = client::reliability::store::FileReliabilityQueueStore::make(
        root.path().string(), kName, std::make_shared<client::cache::BackupExclusion>());
    EXPECT_TRUE(store);
    auto events = std::make_shared<client::reliability::ReliabilityEventClient>(
        control, client::credentials::DeviceCredentials(ControlHarness::store, provider));
    inbox = std::make_shared<rq::ReliabilityQueueInbox>(
        rq::ReliabilityQueue::builder(*store, events, queue_clock, wall,
                                      rq::ReliabilityQueueFacts::make("1.2.3", 42, facts().channel, 15))
            .with_consent([] { return true; })
            .build(ct::shared_runtime()),
        ct::shared_runtime());
    auto trace_store = client::reliability::store::FileDictationTraceStore::store(
        root.path().string(), kName, std::make_shared<client::cache::BackupExclusion>());
    EXPECT_TRUE(trace_store);
    auto trace_client = std::make_shared<client::dictation_traces::DictationTraceClient>(
        control, client::credentials::DeviceCredentials(ControlHarness::store, provider));
    traces = std::make_shared<tq::DictationTraceInbox>(
        tq::DictationTraceQueue::builder(*trace_store, trace_client, queue_clock, wall)
            .with_consent([] { return true; })
            .build(ct::shared_runtime()),
        ct::shared_runtime());
    auto recorder = ReliabilityRecorder::make(
        facts(), inbox, [] { return true; }, [] { return true; }, wall);
    recorder.set_traces(traces, trace_clock);
    recorder.set_execution_observed(true);
    return recorder;
  }

  void flush() {
    ASSERT_TRUE(inbox->flush(kStill, kGenerous));
    ASSERT_TRUE(traces->flush(kStill, kGenerous));
  }

  std::size_t count(ControlOperation operation) const {
    std::size_t found = 0;
    for (const auto& request : requests()) found += targets(request, operation) ? 1 : 0;
    return found;
  }

  // Moves the queues' clock whenever one of them waits on it, until the
  // server has seen the uploads asked for; between, it blocks until a queue
  // sleeps or the server records a request.
  void run_until(std::size_t events, std::size_t trace_uploads) {
    auto& changes = async::test_changes();
    for (;;) {
      const std::uint64_t seen = changes.generation();
      if (count(ControlOperation::submitReliabilityEvents) >= events &&
          count(ControlOperation::submitDictationTraces) >= trace_uploads) {
        return;
      }
      if (queue_clock->pending_sleepers() > 0) {
        queue_clock->advance(async::Duration::from_seconds(30));
      } else {
        changes.wait_past(seen);
      }
    }
  }

  std::string device() const { return device_id().text(); }

  ct::TemporaryDirectory root;
  std::shared_ptr<async::TestClock> queue_clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestClock> trace_clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestWallClock> wall = std::make_shared<async::TestWallClock>(kNow);
  std::shared_ptr<rq::ReliabilityQueueInbox> inbox;
  std::shared_ptr<tq::DictationTraceInbox> traces;
};

TEST_F(RecorderRoadTest, OneAttemptFromFirstProgressToItsUploadedEventAndTrace) {
  auto recorder = start();
  recorder.device_scope(device());
  recorder.progressed({DictationAttemptId{1}, generated::ReliabilityStage::capture, session(1), false});
  flush();
  EXPECT_TRUE(has_marker_file(root.path()));

  auto end = end_of(1, 1);
  end.session_id = session(1);
  DictationLatency latency;
  latency.mark(LatencyMark::keyDown, async::Duration::from_millis(100));
  latency.mark(LatencyMark::terminal, async::Duration::from_millis(2100));
  end = end.with_latency(latency);
  end.trace_timing.anchor_ms = kNow - 2000;
  recorder.ended(end, {});
  auto observation = observation_of(1);
  observation.trace = execution_trace(0, 40);
  recorder.observed(observation);
  flush();
  // The attempt's own event cleared its marker.
  EXPECT_FALSE(has_marker_file(root.path()));

  run_until(1, 1);
  std::string events_body;
  std::string traces_body;
  for (const auto& request : requests()) {
    if (targets(request, ControlOperation::submitReliabilityEvents)) events_body += request.body;
    if (targets(request, ControlOperation::submitDictationTraces)) traces_body += request.body;
  }
  EXPECT_NE(events_body.find(R"("reason":"outcome.applied")"), std::string::npos) << events_body;
  EXPECT_NE(events_body.find(session(1).text()), std::string::npos);
  EXPECT_NE(traces_body.find(R"("name":"client.execution")"), std::string::npos) << traces_body;
  EXPECT_NE(traces_body.find(std::to_string(kNow - 2000)), std::string::npos);
}

TEST_F(RecorderRoadTest, AnAttemptCutShortByACrashIsReportedAtTheNextLaunch) {
  const auto child = ct::run_program(VELUNOR_RECORDER_CHILD,
                                     {root.path().string(), std::string(kName), device(), std::to_string(kNow)}, 1);
  ASSERT_EQ(child.lines, (std::vector<std::string>{"flushed"}));
  ASSERT_TRUE(has_marker_file(root.path()));

  wall->set(kNow + 60000);
  const async::WatchedFolder watched(root.path());
  auto recorder = start();
  recorder.device_scope(device());
  // The queue answers the recorder's request for the stored marker; the
  // recovered event it queues clears the marker.
  async::test_changes().wait_until([&] { return !has_marker_file(root.path()); });
  flush();
  run_until(1, 0);
  std::string body;
  for (const auto& request : requests()) {
    if (targets(request, ControlOperation::submitReliabilityEvents)) body += request.body;
  }
  EXPECT_NE(body.find(R"("reason":"interruption.recoveredAtLaunch")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("stageReached":"transcription")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("recordedAt":"2026-12-17T08:00:00Z")"), std::string::npos) << body;
}

}  // namespace
}  // namespace velunor::session::reliability
