#include "velunor/client/reliability/queue_core.hpp"

#include <algorithm>

#include "velunor/client/reliability/packing.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::reliability::queue {

namespace {

using async::Duration;
using format::ReliabilityQueueFormat;
using protocol::generated::ApiError;
using protocol::generated::ReliabilityEvent;
using protocol::generated::ReliabilityQueueHealthEvent;

constexpr std::size_t kMarkerLimit = 512;
constexpr std::size_t kBodyWrapper = 13;  // {"events":[]}
constexpr std::uint64_t kFailureLimit = 4;
constexpr std::uint64_t kHealthDepthLimit = 500;

std::string event_id_of(const ReliabilityEvent& event) {
  return std::visit([](const auto& record) { return record.event_id().text(); }, event.value());
}

// The id itself, for comparisons that should not spell every queued id out.
const protocol::generated::ReliabilityUuid& event_uuid_of(const ReliabilityEvent& event) {
  return std::visit([](const auto& record) -> const protocol::generated::ReliabilityUuid& { return record.event_id(); },
                    event.value());
}

bool is_report(const ReliabilityEvent& event) {
  return std::holds_alternative<ReliabilityQueueHealthEvent>(event.value());
}

std::optional<std::int64_t> positive(std::uint64_t value) {
  if (value == 0) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// What a failed upload does, by the error's kind.
enum class FailureAction : std::uint8_t {
  Outage,
  EraseAll,
  NotPermitted,
  DropBatch,
  ServerWait,
  Poisoned,
  BackOff,
  ForgetScope
};

FailureAction action_of(const error::ClientError& error) {
  namespace g = protocol::generated;
  if (const auto* api = error.as<error::ClientError::Api>()) {
    return std::visit(
        [](const auto& body) {
          using T = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<T, g::Unauthenticated>) {
            return FailureAction::Outage;
          } else if constexpr (std::is_same_v<T, g::DeviceProofRejected>) {
            const auto reason = body.reason().value();
            const bool gone = reason == g::DeviceProofRejectedReason::unknownDevice ||
                              reason == g::DeviceProofRejectedReason::principalMismatch ||
                              reason == g::DeviceProofRejectedReason::deviceRevoked;
            return gone ? FailureAction::EraseAll : FailureAction::Outage;
          } else if constexpr (std::is_same_v<T, g::Forbidden>) {
            if (body.reason().value() == g::ForbiddenReason::notPermitted) return FailureAction::NotPermitted;
            if (body.reason().value() == g::ForbiddenReason::accountDeletionPending) return FailureAction::EraseAll;
            return FailureAction::Outage;
          } else if constexpr (std::is_same_v<T, g::RequestTooLarge> || std::is_same_v<T, g::ValidationFailed>) {
            return FailureAction::DropBatch;
          } else if constexpr (std::is_same_v<T, g::RateLimited>) {
            return FailureAction::ServerWait;
          } else if constexpr (std::is_same_v<T, g::InternalError>) {
            return FailureAction::Poisoned;
          } else {
            return FailureAction::BackOff;
          }
        },
        api->body.value());
  }
  if (const auto* local = error.as<error::ClientError::Local>()) {
    switch (local->failure) {
      case error::LocalFailure::notEnrolled:
        return FailureAction::ForgetScope;
      case error::LocalFailure::credentials:
      case error::LocalFailure::signing:
      case error::LocalFailure::deviceKeyLocked:
      case error::LocalFailure::deviceKeyUnavailable:
        return FailureAction::Outage;
      default:
        return FailureAction::BackOff;
    }
  }
  if (error.is<error::ClientError::Identity>()) return FailureAction::Outage;
  return FailureAction::BackOff;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueInspection& inspection) {
  out << "ReliabilityQueueInspection { entries: " << inspection.entries.size() << ", counters: " << inspection.counters
      << ", generation: " << inspection.generation << ", report: " << (inspection.report ? "Some" : "None")
      << ", marker: " << (inspection.marker ? "Some" : "None") << ", not_permitted: " << inspection.not_permitted
      << ", switched_off: " << inspection.switched_off << ", storage_available: " << inspection.storage_available
      << " }";
  return out;
}

Core::Core(std::shared_ptr<store::ReliabilityQueueStore> store, std::shared_ptr<const async::ClientClock> clock,
           std::shared_ptr<const async::WallClock> wall_clock, ReliabilityQueueFacts facts,
           ReliabilityQueueSettings settings)
    : store_(std::move(store)),
      clock_(std::move(clock)),
      wall_clock_(std::move(wall_clock)),
      facts_(std::move(facts)),
      settings_(std::move(settings)) {}

void Core::count(std::uint64_t& counter, std::uint64_t by) {
  counter = std::min(counter + by, format::kReliabilityCounterLimit);
}

bool Core::generation_admits(std::uint64_t generation) {
  if (generation > generation_) {
    generation_ = generation;
    erase_all();
    return true;
  }
  return generation == generation_;
}

Core::AfterTurn Core::apply(ReliabilityQueueCommand command) {
  load();
  return std::visit(
      [this](auto&& c) -> AfterTurn {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Command::Enqueue>) {
          enqueue(std::move(c));
        } else if constexpr (std::is_same_v<T, Command::Marker>) {
          marker(std::move(c));
        } else if constexpr (std::is_same_v<T, Command::DropMarker>) {
          if (c.generation < generation_) return {};
          if (c.stale) {
            count(counters_.expired_dropped);
            persist_counting(true);
          }
          if (marker_ && marker_->marker.event_id.text() == c.event_id) remove_marker();
        } else if constexpr (std::is_same_v<T, Command::RecoverMarker>) {
          return recover_marker(std::move(c));
        } else if constexpr (std::is_same_v<T, Command::Clear>) {
          if (c.why == ReliabilityQueueClear::SwitchOff) switched_off_ = true;
          if (c.generation <= generation_) return {};
          generation_ = c.generation;
          erase_all();
          if (c.why != ReliabilityQueueClear::SwitchOff) {
            scope_.reset();
            scope_partition_.reset();
          }
        } else if constexpr (std::is_same_v<T, Command::ReleasePractice>) {
          if (!generation_admits(c.generation)) return {};
          bool changed = false;
          for (auto& entry : entries_) changed = std::exchange(entry.held, false) || changed;
          if (changed) persist_counting(true);
          kick();
        } else if constexpr (std::is_same_v<T, Command::Scope>) {
          if (!generation_admits(c.generation)) return {};
          outage_until_.reset();
          if (!c.stamp) {
            scope_.reset();
            scope_partition_.reset();
            return {};
          }
          std::string partition = ReliabilityQueueFormat::partition(c.stamp->device);
          if (partition_ && *partition_ != partition) erase_all();
          partition_ = partition;
          scope_ = c.stamp->device;
          scope_partition_ = std::move(partition);
          if (!scoped_at_) scoped_at_ = clock_->now();
          kick();
        } else if constexpr (std::is_same_v<T, Command::Busy>) {
          busy_ = c.busy;
          if (!busy_) kick();
        } else if constexpr (std::is_same_v<T, Command::Connectivity>) {
          failure_streak_ = 0;
          if (!server_wait_) backoff_until_.reset();
          kick();
        } else {
          switched_off_ = false;
          kick();
        }
        return {};
      },
      std::move(command.value));
}

void Core::enqueue(Command::Enqueue command) {
  if (!generation_admits(command.stamp.generation)) return;
  std::string partition = ReliabilityQueueFormat::partition(command.stamp.device);
  if (partition_ && *partition_ != partition) erase_all();
  partition_ = std::move(partition);

  const std::size_t limit =
      ReliabilityQueueFormat::event_limit(command.event) == ReliabilityQueueFormat::kDiagnosticEventLimit
          ? settings_.diagnostic_event_bytes
          : settings_.event_bytes;
  ReliabilityEvent fitted = packing::fit(command.event, limit);
  if (!(fitted == command.event)) count(diagnostic_trimmed_);
  const std::int64_t now_ms = wall_clock_->epoch_milliseconds();
  prune(now_ms);
  const std::string id = event_id_of(fitted);
  if (const auto refusal = ReliabilityQueueFormat::refusal(fitted, true, now_ms, limit)) {
    count(*refusal == format::ReliabilityQueueRefusal::Expired ? counters_.expired_dropped : counters_.upload_rejected);
  } else if (std::none_of(entries_.begin(), entries_.end(), [&, &uuid = event_uuid_of(fitted)](const auto& entry) {
               return event_uuid_of(entry.event) == uuid;
             })) {
    entries_.push_back(format::ReliabilityQueueEntry::make(command.held, 0, std::move(fitted)));
    enforce_caps();
  }
  persist_counting(true);
  if (command.clears_marker && marker_ && marker_->marker.event_id.text() == id) remove_marker();
  kick();
}

void Core::marker(Command::Marker command) {
  if (command.stamp && !generation_admits(command.stamp->generation)) return;
  if (!command.marker || !command.stamp) {
    marker_.reset();
    clear_marker_storage();
    return;
  }
  format::ReliabilityMarkerLine line{ReliabilityQueueFormat::partition(command.stamp->device), *command.marker};
  if (marker_ && *marker_ == line) return;
  marker_ = std::move(line);
  if (storage_available_ && store_->save_marker(ReliabilityQueueFormat::marker_line(
                                marker_->marker, marker_->partition)) == store::ReliabilityQueueWrite::Failed) {
    count(counters_.storage_unavailable);
  }
}

Core::AfterTurn Core::recover_marker(Command::RecoverMarker command) {
  std::optional<in_flight::ReliabilityInFlightMarker> answer;
  if (generation_admits(command.stamp.generation) && marker_) {
    const std::string id = marker_->marker.event_id.text();
    const bool queued = std::any_of(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return event_id_of(entry.event) == id; });
    if (marker_->partition == ReliabilityQueueFormat::partition(command.stamp.device) && !queued) {
      answer = marker_->marker;
    } else {
      marker_.reset();
      clear_marker_storage();
    }
  }
  return [reply = std::move(command.reply), answer = std::move(answer)]() mutable {
    if (reply) reply(std::move(answer));
  };
}

void Core::clear_marker_storage() {
  if (storage_available_ && store_->save_marker(std::nullopt) == store::ReliabilityQueueWrite::Failed) {
    count(counters_.storage_unavailable);
  }
}

void Core::remove_marker() {
  marker_.reset();
  clear_marker_storage();
}

ReliabilityQueueInspection Core::inspection() {
  load();
  return ReliabilityQueueInspection{
      batch_cap_override_, report_,       partition_,         marker_,        entries_,     counters_, generation_,
      not_permitted_,      switched_off_, storage_available_, backoff_until_, outage_until_};
}

void Core::load() {
  if (loaded_) return;
  loaded_ = true;
  const auto prepared = store_->prepare();
  if (prepared.failed || !prepared.owned) {
    storage_available_ = false;
    count(counters_.storage_unavailable);
    return;
  }
  const auto queue = store_->load_queue(ReliabilityQueueFormat::kFileLimit);
  if (std::holds_alternative<store::ReliabilityQueueUnavailable>(queue)) {
    storage_available_ = false;
    count(counters_.storage_unavailable);
    return;
  }
  const auto discard_queue = [this](std::uint64_t discarded) {
    count(counters_.corrupt_discarded, std::max<std::uint64_t>(discarded, 1));
    if (store_->save_queue(std::nullopt) == store::ReliabilityQueueWrite::Failed) {
      count(counters_.storage_unavailable);
    }
  };
  if (std::holds_alternative<store::ReliabilityQueueUnusable>(queue)) {
    discard_queue(1);
  } else if (const auto* found = std::get_if<store::ReliabilityQueueFound>(&queue)) {
    auto contents = ReliabilityQueueFormat::decode(found->bytes);
    if (!contents) {
      discard_queue(contents.error().discarded);
    } else {
      const std::uint64_t unavailable = counters_.storage_unavailable;
      partition_ = contents->partition;
      counters_ = contents->counters;
      count(counters_.storage_unavailable, unavailable);
      set_report(std::move(contents->report));
      entries_ = std::move(contents->entries);
      count(counters_.corrupt_discarded, contents->skipped);
    }
  }
  const auto stored_marker = store_->load_marker(kMarkerLimit);
  if (std::holds_alternative<store::ReliabilityQueueUnavailable>(stored_marker)) {
    storage_available_ = false;
    count(counters_.storage_unavailable);
  } else if (!std::holds_alternative<store::ReliabilityQueueAbsent>(stored_marker)) {
    const auto* found = std::get_if<store::ReliabilityQueueFound>(&stored_marker);
    auto line = found == nullptr ? std::nullopt : ReliabilityQueueFormat::marker(found->bytes);
    if (line) {
      marker_ = std::move(*line);
    } else {
      count(counters_.corrupt_discarded);
      remove_marker();
    }
  }
  prune(wall_clock_->epoch_milliseconds());
  enforce_caps();
  persist_counting(true);
}

void Core::prune(std::int64_t now_ms) {
  const auto expired = [now_ms](std::optional<std::int64_t> seconds) {
    return !seconds || now_ms - *seconds * 1000 > ReliabilityQueueFormat::kMaximumAgeMs;
  };
  const std::size_t before = entries_.size();
  std::erase_if(entries_, [&](const auto& entry) { return expired(entry.recorded_at_seconds); });
  count(counters_.expired_dropped, before - entries_.size());
  if (report_ && expired(ReliabilityQueueFormat::date(report_->recorded_at()))) set_report(std::nullopt);
}

void Core::enforce_caps() {
  const auto held = [this] {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e.held; }));
  };
  while (held() > settings_.max_held) {
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), [](const auto& e) { return e.held; }));
    count(counters_.overflow_dropped);
  }
  const auto total = [this] {
    std::size_t bytes = 0;
    for (const auto& entry : entries_) bytes += entry.encoded.size();
    return bytes;
  };
  while (!entries_.empty() && (entries_.size() > settings_.max_entries || total() > settings_.max_total_bytes)) {
    entries_.erase(entries_.begin());
    count(counters_.overflow_dropped);
  }
}

bool Core::has_news() const {
  return report_ || !counters_.is_zero() || store_->has_storage_diagnostic() || diagnostic_trimmed_ > 0;
}

void Core::kick() {
  if (plan_.sending) return;
  if (busy_ || not_permitted_ || switched_off_ || !scope_ || !partition_ || scope_partition_ != partition_) {
    plan_.wake.reset();
    return;
  }
  const std::size_t pending =
      static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.held; }));
  if (pending == 0 && !has_news()) {
    plan_.wake.reset();
    return;
  }
  Duration at = clock_->now();
  const auto raise = [&at](std::optional<Duration> candidate) {
    if (candidate && *candidate > at) at = *candidate;
  };
  if (scoped_at_) raise(scoped_at_->saturating_add(settings_.first_upload_delay));
  if (last_send_at_) {
    raise(last_send_at_->saturating_add(pending < settings_.batch_events ? settings_.batch_interval
                                                                         : settings_.backlog_interval));
  }
  raise(backoff_until_);
  raise(outage_until_);
  plan_.plan(at, clock_->now());
}

void Core::timer_fired(std::uint64_t generation) {
  if (plan_.fired(generation)) kick();
}

void Core::delivery_ended(bool cut_short) {
  if (!cut_short) return;
  end_sending();
}

void Core::end_sending() {
  plan_.sending = false;
  kick();
}

std::uint64_t Core::start_delivery() {
  plan_.deliver_requested = false;
  return epoch_;
}

std::optional<Core::Batch> Core::take_send(std::uint64_t epoch, const StoredDeviceResult& stored_device) {
  std::optional<Batch> batch;
  if (!stored_device) {
    if (epoch == epoch_) outage();
  } else if (epoch != epoch_) {
    // an erase came in between
  } else if (!*stored_device) {
    scope_.reset();
    scope_partition_.reset();
  } else if (!blocked()) {
    std::string device_partition = ReliabilityQueueFormat::partition(**stored_device);
    if (!partition_ || *partition_ != device_partition) {
      erase_all();
      scope_ = **stored_device;
      scope_partition_ = std::move(device_partition);
    } else {
      prune(wall_clock_->epoch_milliseconds());
      const bool had_report = report_.has_value();
      freeze_report();
      Batch taken = take_batch();
      if (!had_report && report_) persist_counting(false);
      if (!taken.empty()) batch = std::move(taken);
    }
  }
  if (!batch) end_sending();
  return batch;
}

void Core::freeze_report() {
  if (report_ || !has_news()) return;
  auto id = settings_.event_ids ? settings_.event_ids() : std::nullopt;
  auto now = ReliabilityQueueFormat::instant(wall_clock_->epoch_milliseconds());
  if (!id || !now) return;
  auto version =
      protocol::generated::ReliabilityVersion::make(protocol::runtime::NativeText::from_text(facts_.version));
  if (!version) return;
  auto report = ReliabilityQueueHealthEvent::make(
      1, *std::move(id), *std::move(now), *std::move(version), facts_.build, facts_.channel, facts_.os_major,
      static_cast<std::int64_t>(counters_.overflow_dropped), static_cast<std::int64_t>(counters_.expired_dropped),
      static_cast<std::int64_t>(counters_.upload_rejected), static_cast<std::int64_t>(counters_.corrupt_discarded),
      static_cast<std::int64_t>(std::min<std::uint64_t>(entries_.size(), kHealthDepthLimit)),
      positive(counters_.storage_unavailable), positive(counters_.delivery_abandoned),
      store_->drain_storage_diagnostic(), positive(diagnostic_trimmed_));
  if (!report) return;
  set_report(*std::move(report));
  counters_ = {};
  diagnostic_trimmed_ = 0;
}

Core::Batch Core::take_batch() {
  const std::size_t limit =
      batch_cap_override_ ? std::min(settings_.batch_events, *batch_cap_override_) : settings_.batch_events;
  Batch batch;
  std::size_t size = kBodyWrapper;
  if (report_ && limit > 0) {
    size += protocol::runtime::schema::canonical_bytes(*report_).size();
    batch.emplace_back(*report_);
  }
  for (const auto& entry : entries_) {
    if (batch.size() >= limit) break;
    if (entry.held) continue;
    const std::size_t added = entry.encoded.size() + (batch.empty() ? 0 : 1);
    if (size + added > settings_.batch_bytes) break;
    size += added;
    batch.push_back(entry.event);
  }
  return batch;
}

void Core::set_report(std::optional<ReliabilityQueueHealthEvent> report) {
  const bool same = report && report_ && report->event_id() == report_->event_id();
  report_ = std::move(report);
  if (!same) report_failures_ = 0;
}

std::optional<std::optional<std::uint64_t>> Core::negotiated(std::uint64_t epoch, const Batch& batch,
                                                             const DiagnosticVersionResult& version) {
  if (!version) {
    if (epoch == epoch_) failed(batch, version.error(), false);
    end_sending();
    return std::nullopt;
  }
  if (epoch != epoch_ || blocked()) {
    end_sending();
    return std::nullopt;
  }
  return *version;
}

std::optional<Core::Batch> Core::take_outgoing(std::uint64_t epoch, const Batch& batch,
                                               std::optional<std::uint64_t> version,
                                               const std::optional<std::string>& device_at_batch,
                                               const StoredDeviceResult& stored_device) {
  std::optional<Batch> packed;
  if (!stored_device) {
    if (epoch == epoch_) failed(batch, stored_device.error(), false);
  } else if (epoch != epoch_ || blocked()) {
    // the delivery ends here
  } else if (*stored_device != device_at_batch) {
    erase_all();
    scope_ = *stored_device;
    scope_partition_ =
        *stored_device ? std::optional(ReliabilityQueueFormat::partition(**stored_device)) : std::nullopt;
  } else {
    last_send_at_ = clock_->now();
    std::set<std::string> present;
    for (const auto& entry : entries_) present.insert(event_id_of(entry.event));
    std::erase_if(trimmed_ids_, [&](const std::string& id) { return !present.contains(id); });
    Batch out;
    out.reserve(batch.size());
    for (const auto& event : batch) {
      auto shaped = packing::for_transmit(event, version);
      if (shaped.trimmed && trimmed_ids_.insert(event_id_of(event)).second) count(diagnostic_trimmed_);
      out.push_back(std::move(shaped.event));
    }
    packed = std::move(out);
  }
  if (!packed) end_sending();
  return packed;
}

void Core::answered(std::uint64_t epoch, const Batch& sent, const SubmitResult& outcome) {
  if (epoch != epoch_) {
    end_sending();
    return;
  }
  if (!outcome) {
    failed(sent, outcome.error(), true);
    end_sending();
    return;
  }
  if (outcome->size() != sent.size()) {
    back_off();
    end_sending();
    return;
  }
  bool only_reports = true;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string id = event_id_of(sent[i]);
    if (is_report(sent[i])) {
      if (report_ && report_->event_id().text() == id) set_report(std::nullopt);
      continue;
    }
    only_reports = false;
    const auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return event_id_of(e.event) == id; });
    if (entry != entries_.end()) entries_.erase(entry);
    if ((*outcome)[i] == protocol::generated::ReliabilityEventOutcome::rejected) count(counters_.upload_rejected);
  }
  failure_streak_ = 0;
  if (!server_wait_) backoff_until_.reset();
  if (std::none_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.failures > 3; })) {
    batch_cap_override_.reset();
  }
  persist_counting(!only_reports);
  end_sending();
}

void Core::drop_batch(const Batch& sent) {
  bool only_reports = true;
  for (const auto& event : sent) {
    const std::string id = event_id_of(event);
    if (is_report(event)) {
      if (report_ && report_->event_id().text() == id) set_report(std::nullopt);
      continue;
    }
    only_reports = false;
    const std::size_t before = entries_.size();
    std::erase_if(entries_, [&](const auto& e) { return event_id_of(e.event) == id; });
    count(counters_.upload_rejected, before - entries_.size());
  }
  persist_counting(!only_reports);
}

void Core::outage() { outage_until_ = clock_->now().saturating_add(settings_.outage_wait); }

void Core::failed(const Batch& sent, const error::ClientError& error, bool counting) {
  switch (action_of(error)) {
    case FailureAction::Outage:
      outage();
      break;
    case FailureAction::EraseAll:
      erase_all();
      break;
    case FailureAction::NotPermitted:
      not_permitted_ = true;
      erase_all();
      break;
    case FailureAction::DropBatch:
      if (counting) {
        drop_batch(sent);
      } else {
        back_off();
      }
      break;
    case FailureAction::ServerWait:
      backoff_until_ = clock_->now().saturating_add(upload_queue::server_wait(
          upload_queue::retry_after_of(error), settings_.rate_limit_min, settings_.rate_limit_max));
      server_wait_ = true;
      break;
    case FailureAction::Poisoned:
      if (counting) answered_failure(sent);
      back_off();
      break;
    case FailureAction::BackOff:
      back_off();
      break;
    case FailureAction::ForgetScope:
      scope_.reset();
      scope_partition_.reset();
      break;
  }
}

void Core::back_off() {
  const Duration delay =
      upload_queue::back_off_delay(failure_streak_, settings_.backoff_base, settings_.backoff_cap, settings_.jitter);
  backoff_until_ = clock_->now().saturating_add(delay);
  server_wait_ = false;
  failure_streak_ = upload_queue::next_streak(failure_streak_);
}

void Core::answered_failure(const Batch& sent) {
  bool reached = false;
  std::size_t counted = 0;
  bool lone_report = false;
  std::optional<std::size_t> lone_entry;
  bool only_reports = true;
  for (const auto& event : sent) {
    const std::string id = event_id_of(event);
    if (is_report(event)) {
      if (report_ && report_->event_id().text() == id) {
        report_failures_ = std::min(report_failures_ + 1, kFailureLimit);
        reached = reached || report_failures_ >= kFailureLimit;
        ++counted;
        lone_report = true;
      }
      continue;
    }
    only_reports = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (event_id_of(entries_[i].event) != id) continue;
      entries_[i].failures = std::min(entries_[i].failures + 1, kFailureLimit);
      reached = reached || entries_[i].failures >= kFailureLimit;
      ++counted;
      lone_entry = i;
      break;
    }
  }
  if (reached) {
    if (counted == 1 && lone_report && !lone_entry) {
      set_report(std::nullopt);
    } else if (counted == 1 && lone_entry) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*lone_entry));
      count(counters_.delivery_abandoned);
    } else if (counted > 1) {
      batch_cap_override_ = std::max<std::size_t>(counted / 2, 1);
    }
  }
  persist_counting(!only_reports);
}

void Core::erase_all() {
  entries_.clear();
  counters_ = {};
  diagnostic_trimmed_ = 0;
  trimmed_ids_.clear();
  set_report(std::nullopt);
  report_failures_ = 0;
  partition_.reset();
  marker_.reset();
  backoff_until_.reset();
  server_wait_ = false;
  outage_until_.reset();
  failure_streak_ = 0;
  batch_cap_override_.reset();
  plan_.wake.reset();
  ++epoch_;
  if (storage_available_) {
    if (store_->erase() == store::ReliabilityQueueWrite::Done) {
      erase_pending_ = false;
    } else {
      erase_pending_ = true;
      counters_.storage_unavailable = 1;
    }
  }
  store_->clear_storage_diagnostic();
}

void Core::persist_counting(bool counting) {
  if (!storage_available_) return;
  if (erase_pending_) {
    if (!counting) return;
    if (store_->erase() == store::ReliabilityQueueWrite::Failed) {
      count(counters_.storage_unavailable);
      return;
    }
    erase_pending_ = false;
  }
  if (!partition_) return;
  store::ReliabilityQueueWrite written;
  if (entries_.empty() && !report_ && counters_.is_zero()) {
    written = store_->save_queue_reporting(std::nullopt, counting);
  } else {
    written = store_->save_queue_reporting(
        ReliabilityQueueFormat::encode_parts(*partition_, counters_, report_, entries_), counting);
  }
  if (counting && written == store::ReliabilityQueueWrite::Failed) count(counters_.storage_unavailable);
}

bool Core::may_send(std::uint64_t epoch) const { return epoch == epoch_ && !blocked() && scope_ && partition_; }

}  // namespace velunor::client::reliability::queue
