// A second process for the queue store tests.
//
//   prepare ROOT NAME          prepares a reliability store and prints
//                              "failed owned" as two digits, such as "01"
//   erase ROOT NAME            erases the leftover reliability directory
//   traces ROOT NAME DEVICE COUNT
//                              runs a dictation-trace queue over
//                              its file store: traces 1 to COUNT of DEVICE,
//                              printing each attempt id once its flush
//                              answered true; nothing is uploaded.
//
//   enqueue ROOT NAME DEVICE COUNT
//                              runs a reliability queue over the file store
//                              and enqueues attempt events 1 to COUNT of
//                              DEVICE, recorded now, through its inbox,
//                              printing each event id once its flush
//                              answered true; nothing is uploaded.
//
// Exits 0 when done, 2 when a flush failed, 3 on bad arguments.

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "support/reliability_samples.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/dictation_traces/queue.hpp"
#include "velunor/client/dictation_traces/queue_format.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/queue.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace {

// A child's flush is bounded by the system clock only so that a stuck child
// ends; its parent decides what the run means.
const std::shared_ptr<const velunor::async::ClientClock> kFlushClock =
    std::make_shared<velunor::async::SystemClientClock>();

using velunor::client::reliability::format::ReliabilityQueueFormat;
using namespace velunor::client::reliability::store;

void print(const std::string& line) {
  // Unbuffered, so that a kill loses nothing printed.
  const std::string text = line + "\n";
  (void)::write(STDOUT_FILENO, text.data(), text.size());
}

// Never asked: the queue gets no scope, so it uploads nothing.
class Unreachable final : public velunor::client::reliability::ReliabilityEventSending {
  using Error = velunor::client::error::ClientError;
  using Events = std::vector<velunor::protocol::generated::ReliabilityEvent>;
  using Authorization = velunor::client::reliability::SendAuthorization;

 public:
  boost::asio::awaitable<velunor::client::reliability::SubmitResult> submit(Events) override {
    co_return std::unexpected(Error::cancelled());
  }
  boost::asio::awaitable<velunor::client::reliability::SubmitResult> submit_authorized(Events, Authorization) override {
    co_return std::unexpected(Error::cancelled());
  }
  boost::asio::awaitable<velunor::client::reliability::DiagnosticVersionResult> diagnostic_version() override {
    co_return std::unexpected(Error::cancelled());
  }
  boost::asio::awaitable<velunor::client::reliability::DiagnosticVersionResult> diagnostic_version_authorized(
      Authorization) override {
    co_return std::unexpected(Error::cancelled());
  }
  boost::asio::awaitable<velunor::client::reliability::StoredDeviceResult> stored_device() override {
    co_return std::unexpected(Error::cancelled());
  }
};

int enqueue(const char* root, const char* name, const std::string& device, unsigned count) {
  namespace queue = velunor::client::reliability::queue;
  namespace samples = velunor::client::reliability_samples;
  auto store = FileReliabilityQueueStore::make(root, name, std::make_shared<velunor::client::cache::BackupExclusion>());
  auto runtime = velunor::async::CoreRuntime::with_workers(2, "queue-child");
  if (!store || !runtime) return 3;
  const auto& handle = (*runtime)->handle();
  auto wall = std::make_shared<velunor::async::SystemWallClock>();
  auto built =
      queue::ReliabilityQueue::builder(
          *store, std::make_shared<Unreachable>(), std::make_shared<velunor::async::SystemClientClock>(), wall,
          queue::ReliabilityQueueFacts::make("1.2.3", 42, velunor::protocol::generated::ReliabilityChannel::beta, 15))
          .build(handle);
  queue::ReliabilityQueueInbox inbox(std::move(built), handle);
  const std::string now = ReliabilityQueueFormat::instant(wall->epoch_milliseconds())->text();
  for (unsigned n = 1; n <= count; ++n) {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012u", n);
    const std::string text = samples::replaced(samples::attempt(now), "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f", id);
    auto event = velunor::protocol::generated::ReliabilityEvent::decode(*velunor::protocol::json::scanner::parse(text),
                                                                        {}, velunor::protocol::runtime::Context{});
    if (!event) return 3;
    inbox.submit(
        queue::ReliabilityQueueCommand::Enqueue{*std::move(event), false, queue::ReliabilityStamp{device, 0}, false});
    if (!inbox.flush(kFlushClock, kFlushClock->now().saturating_add(velunor::async::Duration::from_seconds(30))))
      return 2;
    print(id);
  }
  return 0;
}

// Never reached with a device: every upload stops at the device lookup.
class NoTraceServer final : public velunor::client::dictation_traces::DictationTraceSending {
  using Error = velunor::client::error::ClientError;
  using Traces = std::vector<velunor::protocol::generated::DictationTrace>;

 public:
  boost::asio::awaitable<velunor::client::dictation_traces::TraceSubmitResult> submit(Traces) override {
    co_return std::unexpected(Error::cancelled());
  }
  boost::asio::awaitable<velunor::client::dictation_traces::TraceSubmitResult> submit_authorized(
      Traces, velunor::client::dictation_traces::SendAuthorization) override {
    co_return std::unexpected(Error::cancelled());
  }
  boost::asio::awaitable<velunor::client::dictation_traces::StoredDeviceResult> stored_device() override {
    co_return std::unexpected(Error::cancelled());
  }
};

int traces(const char* root, const char* name, const std::string& device, unsigned count) {
  namespace queue = velunor::client::dictation_traces::queue;
  auto store = FileDictationTraceStore::store(root, name, std::make_shared<velunor::client::cache::BackupExclusion>());
  auto runtime = velunor::async::CoreRuntime::with_workers(2, "queue-child");
  if (!store || !runtime) return 3;
  const auto& handle = (*runtime)->handle();
  auto built = queue::DictationTraceQueue::builder(*store, std::make_shared<NoTraceServer>(),
                                                   std::make_shared<velunor::async::SystemClientClock>(),
                                                   std::make_shared<velunor::async::SystemWallClock>())
                   .build(handle);
  queue::DictationTraceInbox inbox(std::move(built), handle);
  for (unsigned n = 1; n <= count; ++n) {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012u", n);
    const std::string text = std::string(R"({"schemaVersion":1,"attemptId":")") + id +
                             R"(","anchorAt":1765798274000,"clientVersion":"1.2.3","clientBuild":42,"channel":"beta",)"
                             R"("osMajor":15,"truncated":false,"steps":[{"name":"dictation","startOffsetMs":0,)"
                             R"("durationMs":12,"status":"ok","attributes":[]}]})";
    auto trace = velunor::protocol::generated::DictationTrace::decode(*velunor::protocol::json::scanner::parse(text),
                                                                      {}, velunor::protocol::runtime::Context{});
    if (!trace) return 3;
    inbox.submit(queue::DictationTraceCommand::Enqueue{*std::move(trace), queue::ReliabilityStamp{device, 0}});
    if (!inbox.flush(kFlushClock, kFlushClock->now().saturating_add(velunor::async::Duration::from_seconds(30))))
      return 2;
    print(id);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 3;
  const std::string_view mode = argv[1];
  if (mode == "prepare" && argc == 4) {
    auto store =
        FileReliabilityQueueStore::make(argv[2], argv[3], std::make_shared<velunor::client::cache::BackupExclusion>());
    if (!store) return 3;
    const auto prepared = (*store)->prepare();
    print(std::string(prepared.failed ? "1" : "0") + (prepared.owned ? "1" : "0"));
    return 0;
  }
  if (mode == "erase" && argc == 4) {
    FileReliabilityQueueStore::erase_if_present(argv[2], argv[3]);
    return 0;
  }
  if (mode == "traces" && argc == 6) {
    return traces(argv[2], argv[3], argv[4], static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
  }
  if (mode == "enqueue" && argc == 6) {
    return enqueue(argv[2], argv[3], argv[4], static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
  }
  return 3;
}
