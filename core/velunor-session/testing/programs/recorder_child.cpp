// A second process for the recorder's recovery test.
//
//   ROOT NAME DEVICE WALL_MS   runs a reliability queue over the file store
//                              with the wall clock standing at WALL_MS,
//                              scopes a recorder to DEVICE, reports the
//                              progress of one attempt, flushes the queue's
//                              inbox and prints "flushed"; then waits to be
//                              killed. Nothing is uploaded.
//
// Exits 2 when the flush failed, 3 on bad arguments.

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/queue.hpp"
#include "velunor/session/reliability/recorder.hpp"

namespace {

// A child's flush is bounded by the system clock only so that a stuck child
// ends; its parent decides what the run means.
const std::shared_ptr<const velunor::async::ClientClock> kFlushClock =
    std::make_shared<velunor::async::SystemClientClock>();

namespace rq = velunor::client::reliability::queue;
namespace reliability = velunor::client::reliability;
using velunor::client::error::ClientError;

// The queue never gets as far as sending: its clock never moves.
class NeverSent final : public reliability::ReliabilityEventSending {
  using Events = std::vector<velunor::protocol::generated::ReliabilityEvent>;

 public:
  boost::asio::awaitable<reliability::SubmitResult> submit(Events) override {
    co_return std::unexpected(ClientError::cancelled());
  }
  boost::asio::awaitable<reliability::SubmitResult> submit_authorized(Events, reliability::SendAuthorization) override {
    co_return std::unexpected(ClientError::cancelled());
  }
  boost::asio::awaitable<reliability::DiagnosticVersionResult> diagnostic_version() override {
    co_return std::unexpected(ClientError::cancelled());
  }
  boost::asio::awaitable<reliability::DiagnosticVersionResult> diagnostic_version_authorized(
      reliability::SendAuthorization) override {
    co_return std::unexpected(ClientError::cancelled());
  }
  boost::asio::awaitable<reliability::StoredDeviceResult> stored_device() override {
    co_return std::unexpected(ClientError::cancelled());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 3;
  namespace session = velunor::session;
  namespace generated = velunor::protocol::generated;
  auto store = reliability::store::FileReliabilityQueueStore::make(
      argv[1], argv[2], std::make_shared<velunor::client::cache::BackupExclusion>());
  auto runtime = velunor::async::CoreRuntime::with_workers(2, "recorder-child");
  const auto facts = session::reliability::ReliabilityClientFacts::of("1.2.3", "42", "production", 15);
  if (!store || !runtime || !facts) return 3;
  const auto& handle = (*runtime)->handle();
  auto wall = std::make_shared<velunor::async::TestWallClock>(std::strtoll(argv[4], nullptr, 10));
  auto queue = rq::ReliabilityQueue::builder(*store, std::make_shared<NeverSent>(),
                                             std::make_shared<velunor::async::TestClock>(), wall,
                                             rq::ReliabilityQueueFacts::make("1.2.3", 42, facts->channel, 15))
                   .with_consent([] { return true; })
                   .build(handle);
  auto inbox = std::make_shared<rq::ReliabilityQueueInbox>(std::move(queue), handle);
  auto recorder = session::reliability::ReliabilityRecorder::make(
      *facts, inbox, [] { return true; }, [] { return true; }, wall);
  recorder.device_scope(std::string(argv[3]));
  recorder.progressed({session::DictationAttemptId{1}, generated::ReliabilityStage::capture, std::nullopt, false});
  recorder.progressed(
      {session::DictationAttemptId{1}, generated::ReliabilityStage::transcription, std::nullopt, false});
  if (!inbox->flush(kFlushClock, kFlushClock->now().saturating_add(velunor::async::Duration::from_seconds(30))))
    return 2;
  const std::string line = "flushed\n";
  (void)::write(STDOUT_FILENO, line.data(), line.size());
  for (;;) ::pause();
}
