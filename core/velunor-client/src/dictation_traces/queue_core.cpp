#include "velunor/client/dictation_traces/queue_core.hpp"

#include <algorithm>
#include <set>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::dictation_traces::queue {

namespace {

namespace generated = protocol::generated;
namespace store = reliability::store;
using async::Duration;
using error::ClientError;
using reliability::format::ReliabilityQueueFormat;

constexpr std::size_t kBodyWrapper = 13;  // {"traces":[]}
constexpr std::uint64_t kFailureLimit = 4;

std::string attempt_of(const generated::DictationTrace& trace) { return trace.attempt_id().text(); }

// What a failed upload does, by the error's kind.
enum class FailureAction : std::uint8_t {
  Nothing,
  EraseAll,
  NotPermitted,
  DropSent,
  ServerWait,
  CountFailure,
  BackOff
};

FailureAction action_of(const ClientError& error) {
  if (error.is<ClientError::Cancelled>()) return FailureAction::Nothing;
  if (const auto* api = error.as<ClientError::Api>()) {
    return std::visit(
        [](const auto& body) {
          using T = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<T, generated::RequestTooLarge> ||
                        std::is_same_v<T, generated::ValidationFailed>) {
            return FailureAction::DropSent;
          } else if constexpr (std::is_same_v<T, generated::RateLimited>) {
            return FailureAction::ServerWait;
          } else if constexpr (std::is_same_v<T, generated::InternalError>) {
            return FailureAction::CountFailure;
          } else if constexpr (std::is_same_v<T, generated::DeviceProofRejected>) {
            const auto reason = body.reason().value();
            const bool gone = reason == generated::DeviceProofRejectedReason::unknownDevice ||
                              reason == generated::DeviceProofRejectedReason::principalMismatch ||
                              reason == generated::DeviceProofRejectedReason::deviceRevoked;
            return gone ? FailureAction::EraseAll : FailureAction::BackOff;
          } else if constexpr (std::is_same_v<T, generated::Forbidden>) {
            if (body.reason().value() == generated::ForbiddenReason::notPermitted) return FailureAction::NotPermitted;
            if (body.reason().value() == generated::ForbiddenReason::accountDeletionPending) {
              return FailureAction::EraseAll;
            }
            return FailureAction::BackOff;
          } else {
            return FailureAction::BackOff;
          }
        },
        api->body.value());
  }
  if (const auto* local = error.as<ClientError::Local>()) {
    return local->failure == error::LocalFailure::notEnrolled ? FailureAction::EraseAll : FailureAction::BackOff;
  }
  return FailureAction::BackOff;
}

std::set<std::string> attempts_of(const Core::Batch& sent) {
  std::set<std::string> ids;
  for (const auto& trace : sent) ids.insert(attempt_of(trace));
  return ids;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DictationTraceQueueInspection& inspection) {
  out << "DictationTraceQueueInspection { entries: " << inspection.entries.size()
      << ", partition: " << (inspection.partition ? "Some" : "None") << ", backoff_until: ";
  if (inspection.backoff_until) {
    out << "Some(" << *inspection.backoff_until << ")";
  } else {
    out << "None";
  }
  out << ", last_send_at: ";
  if (inspection.last_send_at) {
    out << "Some(" << *inspection.last_send_at << ")";
  } else {
    out << "None";
  }
  return out << ", generation: " << inspection.generation << ", not_permitted: " << inspection.not_permitted
             << ", switched_off: " << inspection.switched_off << ", storage_available: " << inspection.storage_available
             << " }";
}

Core::Core(std::shared_ptr<store::ReliabilityQueueStore> store, std::shared_ptr<const async::ClientClock> clock,
           std::shared_ptr<const async::WallClock> wall_clock, DictationTraceQueueSettings settings)
    : store_(std::move(store)),
      clock_(std::move(clock)),
      wall_clock_(std::move(wall_clock)),
      settings_(std::move(settings)) {}

void Core::apply(DictationTraceCommand command, bool consent) {
  load();
  std::visit(
      [this, consent](auto&& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, DictationTraceCommand::Enqueue>) {
          enqueue(std::move(c), consent);
        } else if constexpr (std::is_same_v<T, DictationTraceCommand::Clear>) {
          if (c.why == ReliabilityQueueClear::SwitchOff) switched_off_ = true;
          if (c.generation > generation_) {
            generation_ = c.generation;
            erase_all();
          }
        } else if constexpr (std::is_same_v<T, DictationTraceCommand::SwitchedOn>) {
          switched_off_ = false;
          kick();
        } else {
          busy_ = c.busy;
          if (!busy_) kick();
        }
      },
      std::move(command.value));
}

void Core::enqueue(DictationTraceCommand::Enqueue command, bool consent) {
  if (!consent || switched_off_ || not_permitted_) return;
  if (command.stamp.generation < generation_) return;
  if (command.stamp.generation > generation_) {
    generation_ = command.stamp.generation;
    erase_all();
  }
  std::string partition = ReliabilityQueueFormat::partition(command.stamp.device);
  if (partition_ && *partition_ != partition) erase_all();
  partition_ = std::move(partition);

  const std::int64_t now_ms = wall_clock_->epoch_milliseconds();
  prune(now_ms);
  std::string bytes = protocol::runtime::schema::canonical_bytes(command.trace);
  // Dropped before anything is written: the prune above waits for the next write.
  if (bytes.size() > settings_.trace_bytes) return;
  const auto& id = command.trace.attempt_id();
  if (std::none_of(entries_.begin(), entries_.end(),
                   [&](const auto& entry) { return entry.trace.attempt_id() == id; })) {
    entries_.push_back(DictationTraceEntry{std::move(command.trace), std::move(bytes), now_ms, 0});
    enforce_caps();
  }
  persist();
  kick();
}

DictationTraceQueueInspection Core::inspection() {
  load();
  return DictationTraceQueueInspection{entries_,    partition_,     backoff_until_, last_send_at_,
                                       generation_, not_permitted_, switched_off_,  storage_available_};
}

void Core::load() {
  if (loaded_) return;
  loaded_ = true;
  const auto prepared = store_->prepare();
  if (prepared.failed || !prepared.owned) {
    storage_available_ = false;
    return;
  }
  const auto stored = store_->load_queue(DictationTraceQueueFormat::kFileLimit);
  if (std::holds_alternative<store::ReliabilityQueueUnavailable>(stored)) {
    storage_available_ = false;
    return;
  }
  if (std::holds_alternative<store::ReliabilityQueueUnusable>(stored)) {
    (void)store_->save_queue(std::nullopt);
  } else if (const auto* found = std::get_if<store::ReliabilityQueueFound>(&stored)) {
    if (auto contents = DictationTraceQueueFormat::decode(found->bytes)) {
      partition_ = std::move(contents->partition);
      entries_ = std::move(contents->entries);
    } else {
      (void)store_->save_queue(std::nullopt);
    }
  }
  prune(wall_clock_->epoch_milliseconds());
  enforce_caps();
  persist();
}

void Core::prune(std::int64_t now_ms) {
  std::erase_if(entries_, [&](const DictationTraceEntry& entry) {
    // Saturating: an entry queued in the future is never old.
    std::int64_t age = 0;
    if (__builtin_sub_overflow(now_ms, entry.queued_at, &age)) age = entry.queued_at < 0 ? INT64_MAX : INT64_MIN;
    return age > settings_.max_age_ms;
  });
}

void Core::enforce_caps() {
  std::size_t total = 0;
  for (const auto& entry : entries_) total += entry.bytes.size();
  std::size_t dropped = 0;
  while (entries_.size() - dropped > settings_.max_entries || total > settings_.max_total_bytes) {
    total -= entries_[dropped].bytes.size();
    ++dropped;
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

void Core::kick() {
  if (plan_.sending) return;
  if (blocked() || entries_.empty() || !partition_) {
    plan_.wake.reset();
    return;
  }
  Duration at = clock_->now();
  const auto raise = [&at](std::optional<Duration> candidate) {
    if (candidate && *candidate > at) at = *candidate;
  };
  if (last_send_at_) raise(last_send_at_->saturating_add(settings_.batch_interval));
  raise(backoff_until_);
  plan_.plan(at, clock_->now());
}

void Core::timer_fired(std::uint64_t generation) {
  if (plan_.fired(generation)) kick();
}

void Core::delivery_ended(bool cut_short) {
  if (!cut_short) return;
  plan_.sending = false;
  kick();
}

std::uint64_t Core::start_delivery() {
  plan_.deliver_requested = false;
  return epoch_;
}

std::optional<Core::Batch> Core::take_send(std::uint64_t epoch, const StoredDeviceResult& stored_device) {
  std::optional<Batch> batch;
  if (epoch != epoch_ || blocked()) {
    // the delivery ends here
  } else if (!stored_device) {
    back_off();
  } else if (!*stored_device) {
    erase_all();
  } else if (!partition_ || *partition_ != ReliabilityQueueFormat::partition(**stored_device)) {
    erase_all();
  } else {
    prune(wall_clock_->epoch_milliseconds());
    Batch taken = take_batch();
    if (taken.empty()) {
      persist();
    } else {
      last_send_at_ = clock_->now();
      batch = std::move(taken);
    }
  }
  if (!batch) {
    plan_.sending = false;
    kick();
  }
  return batch;
}

Core::Batch Core::take_batch() const {
  Batch batch;
  std::size_t size = kBodyWrapper;
  for (const auto& entry : entries_) {
    if (batch.size() >= settings_.batch_traces) break;
    const std::size_t added = entry.bytes.size() + (batch.empty() ? 0 : 1);
    if (size + added > settings_.batch_bytes) break;
    size += added;
    batch.push_back(entry.trace);
  }
  return batch;
}

void Core::answered(std::uint64_t epoch, const Batch& sent, const TraceSubmitResult& outcome) {
  if (epoch == epoch_) {
    if (!outcome) {
      failed(sent, outcome.error());
    } else if (outcome->size() == sent.size()) {
      remove_sent(sent);
      failure_streak_ = 0;
      backoff_until_.reset();
      persist();
    } else {
      back_off();
    }
  }
  plan_.sending = false;
  kick();
}

void Core::remove_sent(const Batch& sent) {
  const std::set<std::string> ids = attempts_of(sent);
  std::erase_if(entries_, [&](const DictationTraceEntry& entry) { return ids.contains(attempt_of(entry.trace)); });
}

void Core::failed(const Batch& sent, const ClientError& error) {
  switch (action_of(error)) {
    case FailureAction::Nothing:
      break;
    case FailureAction::EraseAll:
      erase_all();
      break;
    case FailureAction::NotPermitted:
      not_permitted_ = true;
      erase_all();
      break;
    case FailureAction::DropSent:
      remove_sent(sent);
      persist();
      break;
    case FailureAction::ServerWait:
      backoff_until_ = clock_->now().saturating_add(upload_queue::server_wait(
          upload_queue::retry_after_of(error), settings_.rate_limit_min, settings_.rate_limit_max));
      break;
    case FailureAction::CountFailure: {
      const std::set<std::string> ids = attempts_of(sent);
      for (auto& entry : entries_) {
        if (ids.contains(attempt_of(entry.trace))) ++entry.failures;
      }
      std::erase_if(entries_, [](const DictationTraceEntry& entry) { return entry.failures >= kFailureLimit; });
      persist();
      back_off();
      break;
    }
    case FailureAction::BackOff:
      back_off();
      break;
  }
}

void Core::back_off() {
  const Duration delay =
      upload_queue::back_off_delay(failure_streak_, settings_.backoff_base, settings_.backoff_cap, settings_.jitter);
  backoff_until_ = clock_->now().saturating_add(delay);
  failure_streak_ = upload_queue::next_streak(failure_streak_);
}

void Core::erase_all() {
  entries_.clear();
  partition_.reset();
  backoff_until_.reset();
  plan_.wake.reset();
  failure_streak_ = 0;
  ++epoch_;
  if (storage_available_) erase_pending_ = store_->erase() == store::ReliabilityQueueWrite::Failed;
}

void Core::persist() {
  if (!storage_available_) return;
  if (erase_pending_) {
    // A stale file must never come back under a new partition.
    if (store_->erase() == store::ReliabilityQueueWrite::Failed) return;
    erase_pending_ = false;
  }
  if (!partition_) return;
  // A failed write keeps the old file; the next persist writes the whole state again.
  if (entries_.empty()) {
    (void)store_->save_queue_reporting(std::nullopt, false);
  } else {
    (void)store_->save_queue_reporting(DictationTraceQueueFormat::encode(*partition_, entries_), false);
  }
}

bool Core::may_send(std::uint64_t epoch) const { return epoch == epoch_ && !blocked() && partition_.has_value(); }

}  // namespace velunor::client::dictation_traces::queue
