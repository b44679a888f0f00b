#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/dictation_traces/queue_command.hpp"
#include "velunor/client/dictation_traces/queue_format.hpp"
#include "velunor/client/dictation_traces/trace_sending.hpp"
#include "velunor/client/reliability/queue_core.hpp"
#include "velunor/client/reliability/store.hpp"
#include "velunor/client/upload_queue/back_off.hpp"
#include "velunor/client/upload_queue/effects.hpp"

namespace velunor::client::dictation_traces::queue {

// Asked, off the queue's lock, for every trace queued and right before each
// upload.
using reliability::queue::ConsentCheck;

// The timings, caps and hooks of the queue; fixed once the queue is built.
struct DictationTraceQueueSettings {
  std::size_t trace_bytes = DictationTraceQueueFormat::kTraceLimit;
  std::size_t max_entries = 200;
  std::size_t max_total_bytes = 2097152;
  std::int64_t max_age_ms = 604800000;
  std::size_t batch_traces = 10;
  std::size_t batch_bytes = 65536;
  async::Duration batch_interval = async::Duration::from_seconds(30);
  async::Duration backoff_base = async::Duration::from_seconds(30);
  async::Duration backoff_cap = async::Duration::from_seconds(1800);
  async::Duration rate_limit_min = async::Duration::from_seconds(30);
  async::Duration rate_limit_max = async::Duration::from_seconds(7200);
  upload_queue::Jitter jitter = upload_queue::system_jitter;
  ConsentCheck consent = [] { return true; };
};

// A snapshot of the queue's state.
struct DictationTraceQueueInspection {
  std::vector<DictationTraceEntry> entries;
  std::optional<std::string> partition;
  std::optional<async::Duration> backoff_until;
  std::optional<async::Duration> last_send_at;
  std::uint64_t generation = 0;
  bool not_permitted = false;
  bool switched_off = false;
  bool storage_available = true;
};

std::ostream& operator<<(std::ostream& out, const DictationTraceQueueInspection& inspection);

// The state machine of the dictation-trace queue: which traces are kept and
// dropped, when the next upload may start, what a batch holds and what each
// answer does. Every operation is a short synchronous step, store calls
// included; the queue task runs each one under the queue's mutex and never
// across a network wait.
class Core {
 public:
  using Batch = std::vector<protocol::generated::DictationTrace>;

  Core(std::shared_ptr<reliability::store::ReliabilityQueueStore> store,
       std::shared_ptr<const async::ClientClock> clock, std::shared_ptr<const async::WallClock> wall_clock,
       DictationTraceQueueSettings settings);

  // Loads the store on first use, then applies the command; `consent` is the
  // consent callback's answer for an Enqueue, true for the others.
  void apply(DictationTraceCommand command, bool consent);
  DictationTraceQueueInspection inspection();

  upload_queue::Effects effects() const { return plan_.effects(); }
  // A wake-up fired: plans again when it is still the armed one.
  void timer_fired(std::uint64_t generation);
  // A delivery ended; one cut short releases the queue.
  void delivery_ended(bool cut_short);

  // The steps of one delivery, each a turn of its own.
  std::uint64_t start_delivery();
  std::optional<Batch> take_send(std::uint64_t epoch, const StoredDeviceResult& stored_device);
  void answered(std::uint64_t epoch, const Batch& sent, const TraceSubmitResult& outcome);
  // Whether an upload of this delivery may still go out.
  bool may_send(std::uint64_t epoch) const;

  void kick();

 private:
  void load();
  void prune(std::int64_t now_ms);
  void enforce_caps();
  Batch take_batch() const;
  void persist();
  void back_off();
  void erase_all();
  void remove_sent(const Batch& sent);
  void failed(const Batch& sent, const error::ClientError& error);
  void enqueue(DictationTraceCommand::Enqueue command, bool consent);
  bool blocked() const noexcept { return switched_off_ || busy_ || not_permitted_; }

  std::shared_ptr<reliability::store::ReliabilityQueueStore> store_;
  std::shared_ptr<const async::ClientClock> clock_;
  std::shared_ptr<const async::WallClock> wall_clock_;
  DictationTraceQueueSettings settings_;

  std::vector<DictationTraceEntry> entries_;
  std::optional<std::string> partition_;
  std::optional<async::Duration> backoff_until_;
  std::optional<async::Duration> last_send_at_;
  std::uint64_t generation_ = 0;
  std::uint64_t epoch_ = 0;
  std::uint32_t failure_streak_ = 0;
  upload_queue::WakePlan plan_;
  bool loaded_ = false;
  bool storage_available_ = true;
  bool erase_pending_ = false;
  bool busy_ = false;
  bool not_permitted_ = false;
  bool switched_off_ = false;
};

}  // namespace velunor::client::dictation_traces::queue
