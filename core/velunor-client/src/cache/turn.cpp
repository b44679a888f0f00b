#include "cache/turn.hpp"

#include <algorithm>
#include <limits>

#include "velunor/protocol/identity/timestamp.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::cache {

namespace generated = protocol::generated;
using error::ClientError;
using error::LocalFailure;

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kLargest : kSmallest;
  return out;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kLargest : kSmallest;
  return out;
}

// Whole milliseconds, saturating.
std::int64_t milliseconds(async::Duration duration) noexcept {
  constexpr auto limit = static_cast<std::uint64_t>(kLargest);
  const std::uint64_t seconds = duration.seconds();
  if (seconds > limit / 1000) return kLargest;
  const std::uint64_t total = seconds * 1000 + duration.subsec_nanos() / 1'000'000;
  return total > limit ? kLargest : static_cast<std::int64_t>(total);
}

std::int64_t period_end(const generated::UsageSummaryResponse& summary) {
  return protocol::identity::epoch_milliseconds(summary.period().end());
}

std::int64_t period_start(const generated::UsageSummaryResponse& summary) {
  return protocol::identity::epoch_milliseconds(summary.period().start());
}

std::string canonical_bytes(const generated::Preferences& preferences) {
  return protocol::json::canonical::serialize(preferences.canonical_json());
}

}  // namespace

std::optional<generated::DeviceId> opened_answer(const State& state) {
  if (!state.opened_device) return std::nullopt;
  if (state.policy_protected && !state.envelope) return std::nullopt;
  return state.opened_device;
}

void SnapshotCache::Inner::signal_preferences() { preference_watch.send(preference_watch.borrow() + 1); }

std::expected<generated::UsageSummaryResponse, ClientError> with_display(
    const generated::UsageSummaryResponse& summary, std::optional<generated::UsageDisplay> display) {
  auto rebuilt = generated::UsageSummaryResponse::make(summary.period(), summary.entries(), std::move(display));
  if (!rebuilt) return std::unexpected(ClientError::protocol_violation());
  return std::move(*rebuilt);
}

void Turn::forget(SnapshotKind kind) {
  state_.versions.erase(kind);
  state_.refreshed_at.erase(kind);
}

void Turn::taken(SnapshotKind kind, std::uint64_t stamp) {
  state_.versions[kind] = Versions{.written = stamp, .applied = inner_.draw()};
  state_.refreshed_at[kind] = inner_.monotonic->now();
}

bool Turn::recordable(std::uint64_t stamp) {
  const auto device = opened();
  if (!device) return false;
  if (stamp <= state_.erase_stamp) return false;
  if (!state_.envelope) state_.envelope = SnapshotEnvelope::empty(*device);
  return true;
}

void Turn::apply_preferences(generated::Preferences incoming, std::uint64_t stamp) {
  constexpr SnapshotKind kind = SnapshotKind::Preferences;
  const std::int64_t now = inner_.clock->epoch_milliseconds();
  std::optional<Stamped<generated::Preferences>> cached;
  if (state_.envelope) cached = state_.envelope->preferences;
  std::optional<Stamped<generated::Preferences>> result = cached;
  bool take = !cached;
  if (cached) {
    const auto found = state_.versions.find(kind);
    const Versions known = found != state_.versions.end() ? found->second : Versions{.written = stamp, .applied = 0};
    const std::int64_t held_revision = cached->value.revision().value();
    const std::int64_t new_revision = incoming.revision().value();
    if (held_revision == new_revision) {
      if (canonical_bytes(cached->value) == canonical_bytes(incoming)) {
        result->stored_at_ms = std::max(now, cached->stored_at_ms);
        state_.versions[kind] = Versions{.written = std::max(stamp, known.written), .applied = known.applied};
        state_.refreshed_at[kind] = inner_.monotonic->now();
      } else {
        // Two different values under one revision: neither can be trusted.
        result.reset();
        forget(kind);
      }
    } else {
      take = new_revision > held_revision || stamp > known.applied;
    }
  }
  if (take) {
    result = Stamped<generated::Preferences>{.stored_at_ms = now, .value = std::move(incoming)};
    taken(kind, stamp);
  }
  if (!state_.envelope) return;
  const bool changed = !(state_.envelope->preferences == result);
  state_.envelope->preferences = std::move(result);
  if (changed) inner_.signal_preferences();
}

std::expected<void, ClientError> Turn::apply_usage(generated::UsageSummaryResponse incoming, std::uint64_t stamp) {
  constexpr SnapshotKind kind = SnapshotKind::Usage;
  if (stamp <= state_.display_withdrawn_stamp) return {};
  if (!incoming.display()) {
    if (stamp < state_.usage_stamp) return {};
    state_.usage_stamp = stamp;
    state_.display_withdrawn_stamp = stamp;
    if (state_.envelope && state_.envelope->usage) {
      auto bare = with_display(state_.envelope->usage->value, std::nullopt);
      if (!bare) {
        state_.envelope->usage.reset();
        return std::unexpected(bare.error());
      }
      state_.envelope->usage->value = std::move(*bare);
    }
  } else {
    state_.usage_stamp = std::max(state_.usage_stamp, stamp);
  }
  const std::int64_t now = inner_.clock->epoch_milliseconds();
  if (now >= period_end(incoming)) {
    if (state_.envelope) state_.envelope->usage.reset();
    forget(kind);
    return {};
  }
  std::optional<Stamped<generated::UsageSummaryResponse>> cached;
  if (state_.envelope) cached = state_.envelope->usage;
  bool take = !cached;
  if (cached) {
    const auto found = state_.versions.find(kind);
    if (found == state_.versions.end()) {
      take = true;
    } else {
      const std::int64_t incoming_start = period_start(incoming);
      const std::int64_t cached_start = period_start(cached->value);
      if (incoming_start > cached_start)
        take = true;
      else if (incoming_start == cached_start)
        take = stamp > found->second.written;
      else
        take = stamp > found->second.applied;
    }
  }
  std::optional<Stamped<generated::UsageSummaryResponse>> result = std::move(cached);
  if (take) {
    result = Stamped<generated::UsageSummaryResponse>{.stored_at_ms = inner_.clock->epoch_milliseconds(),
                                                      .value = std::move(incoming)};
    taken(kind, stamp);
  }
  if (state_.envelope) state_.envelope->usage = std::move(result);
  return {};
}

void Turn::apply_requirements(generated::ProtocolRequirements incoming, std::uint64_t stamp) {
  constexpr SnapshotKind kind = SnapshotKind::ProtocolRequirements;
  const std::int64_t now = inner_.clock->epoch_milliseconds();
  std::optional<Stamped<generated::ProtocolRequirements>> result;
  if (state_.envelope) result = state_.envelope->protocol_requirements;
  const auto found = state_.versions.find(kind);
  const std::uint64_t written = found != state_.versions.end() ? found->second.written : 0;
  if (!result || stamp > written) {
    result = Stamped<generated::ProtocolRequirements>{.stored_at_ms = now, .value = std::move(incoming)};
    taken(kind, stamp);
  }
  if (state_.envelope) state_.envelope->protocol_requirements = std::move(result);
}

void Turn::drop_preferences() {
  if (!state_.envelope || !state_.envelope->preferences) return;
  state_.envelope->preferences.reset();
  forget(SnapshotKind::Preferences);
  inner_.signal_preferences();
  persist();
}

SnapshotEnvelope Turn::policy_envelope(const ApplicationPolicyRecord& record, const generated::DeviceId& device_id,
                                       const generated::UserId& user_id) const {
  const auto& loaded = state_.envelope;
  SnapshotEnvelope envelope =
      loaded && loaded->device_id == device_id && (!loaded->user_id || *loaded->user_id == user_id)
          ? *loaded
          : SnapshotEnvelope::empty(device_id);
  envelope.user_id = user_id;
  envelope.application_policy = record;
  return envelope;
}

std::expected<std::optional<SnapshotEnvelope>, std::monostate> Turn::load() {
  if (!inner_.store->prepare()) return std::unexpected(std::monostate{});
  auto bytes = inner_.store->load(inner_.max_bytes);
  if (!bytes) return std::unexpected(std::monostate{});
  if (!*bytes) return std::nullopt;
  auto envelope = SnapshotEnvelope::decode(**bytes);
  if (!envelope) return std::unexpected(std::monostate{});
  return std::move(*envelope);
}

void Turn::purge() {
  if (!state_.envelope) return;
  const std::int64_t now = inner_.clock->epoch_milliseconds();
  const std::int64_t newest = saturating_add(now, milliseconds(inner_.future_skew));
  const std::int64_t max_age = milliseconds(inner_.max_age);
  auto stale = [&](std::int64_t stored_at) { return stored_at > newest || saturating_sub(now, stored_at) >= max_age; };
  SnapshotEnvelope copy = *state_.envelope;
  if (copy.preferences && stale(copy.preferences->stored_at_ms)) {
    copy.preferences.reset();
    inner_.signal_preferences();
  }
  if (copy.usage && (stale(copy.usage->stored_at_ms) || now >= period_end(copy.usage->value))) copy.usage.reset();
  if (copy.protocol_requirements && stale(copy.protocol_requirements->stored_at_ms)) {
    copy.protocol_requirements.reset();
  }
  if (copy == *state_.envelope) return;
  if (!copy.preferences) forget(SnapshotKind::Preferences);
  if (!copy.usage) forget(SnapshotKind::Usage);
  if (!copy.protocol_requirements) forget(SnapshotKind::ProtocolRequirements);
  if (!copy.application_policy) forget(SnapshotKind::ApplicationPolicy);
  state_.envelope = std::move(copy);
  persist();
}

template <typename T>
CachedSnapshot<T> Turn::snapshot(const Stamped<T>& stamped, SnapshotKind kind) const {
  const std::int64_t age = saturating_sub(inner_.clock->epoch_milliseconds(), stamped.stored_at_ms);
  std::optional<async::Duration> held_for;
  if (const auto found = state_.refreshed_at.find(kind); found != state_.refreshed_at.end()) {
    held_for = inner_.monotonic->now().saturating_sub(found->second);
  }
  return CachedSnapshot<T>{
      .value = stamped.value,
      .stored_at_ms = stamped.stored_at_ms,
      .age = async::Duration::from_millis(age > 0 ? static_cast<std::uint64_t>(age) : 0),
      .held_for = held_for,
  };
}

template CachedSnapshot<generated::Preferences> Turn::snapshot(const Stamped<generated::Preferences>&,
                                                               SnapshotKind) const;
template CachedSnapshot<generated::UsageSummaryResponse> Turn::snapshot(const Stamped<generated::UsageSummaryResponse>&,
                                                                        SnapshotKind) const;

void Turn::persist() {
  if (!state_.envelope || !state_.envelope->holds_entries()) {
    if (!state_.policy_protected) (void)inner_.store->erase();
    return;
  }
  const std::string bytes = state_.envelope->canonical_data();
  if (bytes.size() > inner_.max_bytes) {
    clear();
    return;
  }
  if (!inner_.store->save(bytes) && !state_.policy_protected) (void)inner_.store->erase();
}

std::expected<void, ClientError> Turn::record_bootstrap(generated::UserId user_id, generated::Preferences preferences,
                                                        generated::UsageSummaryResponse usage,
                                                        generated::ProtocolRequirements requirements,
                                                        std::uint64_t stamp) {
  const auto device = opened();
  if (!device) return {};
  if (stamp <= state_.erase_stamp) return {};
  if (state_.envelope && state_.envelope->user_id && *state_.envelope->user_id != user_id) {
    if (state_.policy_protected) return {};
    clear();
  }
  SnapshotEnvelope envelope = state_.envelope ? std::move(*state_.envelope) : SnapshotEnvelope::empty(*device);
  envelope.user_id = std::move(user_id);
  state_.envelope = std::move(envelope);
  apply_preferences(std::move(preferences), stamp);
  if (auto applied = apply_usage(std::move(usage), stamp); !applied) return applied;
  apply_requirements(std::move(requirements), stamp);
  persist();
  return {};
}

bool Turn::policy_record_fits(const ApplicationPolicyRecord& record, const generated::DeviceId& device_id,
                              const generated::UserId& user_id) const {
  return policy_envelope(record, device_id, user_id).canonical_data().size() <= inner_.max_bytes;
}

std::expected<void, PolicySaveFailure> Turn::save_policy_record(const ApplicationPolicyRecord& record,
                                                                const generated::DeviceId& device_id,
                                                                const generated::UserId& user_id) {
  auto client = [](LocalFailure failure) {
    return std::unexpected(PolicySaveFailure(PolicySaveFailure::Client{ClientError::local(failure)}));
  };
  SnapshotStore& store = *inner_.store;
  state_.policy_protected = true;
  SnapshotEnvelope envelope = policy_envelope(record, device_id, user_id);
  if (state_.preferences_withdrawn) envelope.preferences.reset();
  const std::string bytes = envelope.canonical_data();
  if (bytes.size() > inner_.max_bytes) return std::unexpected(PolicySaveFailure::TooLarge{});
  // Only what the reader accepts is ever written, the record's invariants included.
  if (!SnapshotEnvelope::decode(bytes)) return client(LocalFailure::invalidInput);
  if (!store.save(bytes)) return client(LocalFailure::invalidState);
  if (!store.verify_policy_protection()) return client(LocalFailure::invalidState);
  auto read_back = store.load(inner_.max_bytes);
  if (!read_back) return client(LocalFailure::invalidState);
  if (!*read_back || **read_back != bytes) return client(LocalFailure::invalidInput);
  state_.opened_device = device_id;
  state_.envelope = std::move(envelope);
  state_.preferences_withdrawn = false;
  return {};
}

void Turn::clear() {
  if (state_.policy_protected) return;
  if (state_.envelope && state_.envelope->preferences) inner_.signal_preferences();
  state_.envelope.reset();
  state_.versions.clear();
  state_.refreshed_at.clear();
  (void)inner_.store->erase();
}

void Turn::erase() {
  if (state_.policy_protected) return;
  state_.erase_stamp = inner_.draw();
  state_.opened_device.reset();
  clear();
}

std::expected<void, ClientError> Turn::erase_policy_checked() {
  state_.erase_stamp = inner_.draw();
  if (!inner_.store->erase()) return std::unexpected(ClientError::local(LocalFailure::invalidState));
  auto left = inner_.store->load(inner_.max_bytes);
  if (!left) return std::unexpected(ClientError::local(LocalFailure::invalidState));
  if (*left) return std::unexpected(ClientError::local(LocalFailure::invalidInput));
  state_.policy_protected = false;
  state_.opened_device.reset();
  state_.envelope.reset();
  state_.versions.clear();
  state_.refreshed_at.clear();
  return {};
}

}  // namespace velunor::client::cache
