#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/reliability/event_sending.hpp"
#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/client/reliability/store.hpp"
#include "velunor/client/upload_queue/back_off.hpp"
#include "velunor/client/upload_queue/effects.hpp"

namespace velunor::client::reliability::queue {

// Asked, off the queue's lock, right before each upload.
using ConsentCheck = std::function<bool()>;
// A fresh event identifier, or none.
using EventIdSource = std::function<std::optional<protocol::generated::ReliabilityUuid>()>;

// The timings, caps and hooks of the queue; fixed once the queue is built.
struct ReliabilityQueueSettings {
  async::Duration first_upload_delay = async::Duration::from_seconds(10);
  async::Duration batch_interval = async::Duration::from_seconds(30);
  async::Duration backlog_interval = async::Duration::from_seconds(2);
  async::Duration backoff_base = async::Duration::from_seconds(30);
  async::Duration backoff_cap = async::Duration::from_seconds(1800);
  async::Duration outage_wait = async::Duration::from_seconds(1800);
  async::Duration rate_limit_min = async::Duration::from_seconds(30);
  async::Duration rate_limit_max = async::Duration::from_seconds(7200);
  std::size_t event_bytes = format::ReliabilityQueueFormat::kEventLimit;
  std::size_t diagnostic_event_bytes = format::ReliabilityQueueFormat::kDiagnosticEventLimit;
  std::size_t max_entries = 500;
  std::size_t max_total_bytes = 1048576;
  std::size_t batch_events = 50;
  std::size_t batch_bytes = 65536;
  std::size_t max_held = 50;
  upload_queue::Jitter jitter = upload_queue::system_jitter;
  EventIdSource event_ids = [] { return format::ReliabilityQueueFormat::new_event_id(); };
  ConsentCheck consent = [] { return true; };
};

// A snapshot of the queue's state.
struct ReliabilityQueueInspection {
  std::optional<std::size_t> batch_cap_override;
  std::optional<protocol::generated::ReliabilityQueueHealthEvent> report;
  std::optional<std::string> partition;
  std::optional<format::ReliabilityMarkerLine> marker;
  std::vector<format::ReliabilityQueueEntry> entries;
  format::ReliabilityQueueCounters counters;
  std::uint64_t generation = 0;
  bool not_permitted = false;
  bool switched_off = false;
  bool storage_available = true;
  std::optional<async::Duration> backoff_until;
  std::optional<async::Duration> outage_until;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueInspection& inspection);

// The state machine of the reliability event queue: which events are
// admitted and dropped, when the next upload may start, what a batch holds,
// what each answer does and what the queue reports about its own health.
// Every operation is a short synchronous step, store calls included; the
// queue task runs each one under the queue's mutex and never calls it
// across a network wait.
class Core {
 public:
  using Batch = std::vector<protocol::generated::ReliabilityEvent>;
  // Work left for after the turn, outside the mutex: a marker reply.
  using AfterTurn = std::move_only_function<void()>;

  Core(std::shared_ptr<store::ReliabilityQueueStore> store, std::shared_ptr<const async::ClientClock> clock,
       std::shared_ptr<const async::WallClock> wall_clock, ReliabilityQueueFacts facts,
       ReliabilityQueueSettings settings);

  // Loads the store on first use, then applies the command.
  AfterTurn apply(ReliabilityQueueCommand command);
  ReliabilityQueueInspection inspection();

  upload_queue::Effects effects() const { return plan_.effects(); }
  // A wake-up fired: plans again when it is still the armed one.
  void timer_fired(std::uint64_t generation);
  // A delivery ended; one cut short releases the queue.
  void delivery_ended(bool cut_short);

  // The steps of one delivery, each a turn of its own.
  std::uint64_t start_delivery();
  std::optional<Batch> take_send(std::uint64_t epoch, const StoredDeviceResult& stored_device);
  // The version to pack for, or none when the delivery ends here.
  std::optional<std::optional<std::uint64_t>> negotiated(std::uint64_t epoch, const Batch& batch,
                                                         const DiagnosticVersionResult& version);
  std::optional<Batch> take_outgoing(std::uint64_t epoch, const Batch& batch, std::optional<std::uint64_t> version,
                                     const std::optional<std::string>& device_at_batch,
                                     const StoredDeviceResult& stored_device);
  void answered(std::uint64_t epoch, const Batch& sent, const SubmitResult& outcome);
  // Whether a send of this delivery may still go out.
  bool may_send(std::uint64_t epoch) const;
  const ConsentCheck& consent() const noexcept { return settings_.consent; }

  void kick();

 private:
  using Command = ReliabilityQueueCommand;

  bool generation_admits(std::uint64_t generation);
  void load();
  void prune(std::int64_t now_ms);
  void enforce_caps();
  void freeze_report();
  Batch take_batch();
  void set_report(std::optional<protocol::generated::ReliabilityQueueHealthEvent> report);
  void remove_marker();
  void persist_counting(bool counting);
  void erase_all();
  void failed(const Batch& sent, const error::ClientError& error, bool counting);
  void answered_failure(const Batch& sent);
  void back_off();
  void outage();
  void drop_batch(const Batch& sent);
  void clear_marker_storage();
  void count(std::uint64_t& counter, std::uint64_t by = 1);
  void end_sending();
  bool blocked() const noexcept { return switched_off_ || busy_ || not_permitted_; }
  bool has_news() const;

  void enqueue(Command::Enqueue command);
  void marker(Command::Marker command);
  AfterTurn recover_marker(Command::RecoverMarker command);

  std::shared_ptr<store::ReliabilityQueueStore> store_;
  std::shared_ptr<const async::ClientClock> clock_;
  std::shared_ptr<const async::WallClock> wall_clock_;
  ReliabilityQueueFacts facts_;
  ReliabilityQueueSettings settings_;

  std::uint64_t generation_ = 0;
  std::uint64_t epoch_ = 0;
  std::optional<std::string> scope_;
  std::optional<std::string> scope_partition_;
  std::optional<std::string> partition_;
  std::optional<async::Duration> scoped_at_;
  std::vector<format::ReliabilityQueueEntry> entries_;
  std::optional<format::ReliabilityMarkerLine> marker_;
  std::optional<protocol::generated::ReliabilityQueueHealthEvent> report_;
  std::uint64_t report_failures_ = 0;
  format::ReliabilityQueueCounters counters_;
  std::uint64_t diagnostic_trimmed_ = 0;
  std::set<std::string> trimmed_ids_;
  std::optional<std::size_t> batch_cap_override_;
  std::optional<async::Duration> last_send_at_;
  std::optional<async::Duration> backoff_until_;
  bool server_wait_ = false;
  std::optional<async::Duration> outage_until_;
  std::uint32_t failure_streak_ = 0;
  upload_queue::WakePlan plan_;
  bool loaded_ = false;
  bool storage_available_ = true;
  bool erase_pending_ = false;
  bool busy_ = false;
  bool not_permitted_ = false;
  bool switched_off_ = false;
};

}  // namespace velunor::client::reliability::queue
