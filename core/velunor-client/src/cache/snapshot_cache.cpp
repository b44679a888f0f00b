#include "velunor/client/cache/snapshot_cache.hpp"

#include <exception>
#include <type_traits>
#include <utility>

#include "cache/turn.hpp"
#include "velunor/client/error/device_invalid.hpp"

namespace velunor::client::cache {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using error::LocalFailure;
using Inner = SnapshotCache::Inner;

namespace {

// What a turn gave: its value, or the exception it ended by.
template <typename R>
using TurnOutcome = std::variant<std::conditional_t<std::is_void_v<R>, std::monostate, R>, std::exception_ptr>;

// Runs `f` as one turn: on the blocking pool, holding the state mutex for its
// whole run. The lock is scoped, so a turn that throws unlocks and later turns
// see the state as it left it; the exception continues in the awaiting task.
// A turn that never ran (the runtime is shutting down) is Cancelled.
template <typename F, typename R = std::invoke_result_t<F&, Turn&>>
asio::awaitable<std::expected<std::conditional_t<std::is_void_v<R>, std::monostate, R>, ClientError>> turn(
    std::shared_ptr<Inner> inner, F f) {
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  auto job = [inner, f = std::move(f)]() mutable -> TurnOutcome<R> {
    try {
      std::lock_guard lock(inner->state_mutex);
      Turn running(*inner, inner->state);
      if constexpr (std::is_void_v<R>) {
        f(running);
        return TurnOutcome<R>(std::in_place_index<0>);
      } else {
        return TurnOutcome<R>(std::in_place_index<0>, f(running));
      }
    } catch (...) {
      return TurnOutcome<R>(std::in_place_index<1>, std::current_exception());
    }
  };
  auto waiting = inner->runtime.run_blocking(std::move(job));
  auto outcome = co_await std::move(waiting);
  if (!outcome) co_return std::unexpected(ClientError::cancelled());
  if (outcome->index() == 1) std::rethrow_exception(std::get<1>(std::move(*outcome)));
  co_return std::expected<Value, ClientError>(std::get<0>(std::move(*outcome)));
}

// The bind turn: opens the cache for the enrolled device and adopts its file.
void bind(Turn& turn, const std::optional<identity::LocalDeviceIdentity>& identity, std::uint64_t erase_stamp) {
  State& state = turn.state();
  ++state.bind_epoch;
  if (!identity) return;
  // An erase ran since the bind began: what it read is stale.
  if (state.erase_stamp != erase_stamp) return;
  if (!identity->device_id) {
    turn.clear();
    return;
  }
  state.opened_device = identity->device_id;
  const bool withdrawn = std::exchange(state.preferences_withdrawn, false);
  auto loaded = turn.load();
  if (!loaded) {
    turn.clear();
    return;
  }
  if (!*loaded) return;
  if ((*loaded)->application_policy) state.policy_protected = true;
  if ((*loaded)->device_id != *state.opened_device) {
    turn.clear();
    return;
  }
  state.envelope = std::move(**loaded);
  turn.purge();
  if (withdrawn) turn.drop_preferences();
}

template <typename T>
asio::awaitable<std::expected<std::optional<CachedSnapshot<T>>, ClientError>> read(
    const SnapshotCache& cache, const std::shared_ptr<Inner>& inner, SnapshotKind kind,
    std::optional<Stamped<T>> SnapshotEnvelope::*entry) {
  auto opening = cache.opened();
  const auto device = co_await std::move(opening);
  if (!device) co_return std::nullopt;
  auto reading = turn(inner, [kind, entry](Turn& running) -> std::optional<CachedSnapshot<T>> {
    if (!running.opened()) return std::nullopt;
    running.purge();
    const auto& envelope = running.state().envelope;
    if (!envelope || !((*envelope).*entry)) return std::nullopt;
    const Stamped<T> held = *((*envelope).*entry);
    return running.snapshot(held, kind);
  });
  auto answer = co_await std::move(reading);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return std::move(*answer);
}

// A turn's own expected result with a cancelled turn as its error.
template <typename T>
std::expected<T, ClientError> flattened(std::expected<std::expected<T, ClientError>, ClientError> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(*outcome);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::Preferences:
      return out << "Preferences";
    case SnapshotKind::Usage:
      return out << "Usage";
    case SnapshotKind::ProtocolRequirements:
      return out << "ProtocolRequirements";
    case SnapshotKind::ApplicationPolicy:
      return out << "ApplicationPolicy";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const PolicySaveFailure& failure) {
  if (const auto* client = std::get_if<PolicySaveFailure::Client>(&failure.value())) {
    return out << "Client(" << client->error << ")";
  }
  return out << "TooLarge";
}

std::ostream& operator<<(std::ostream& out, const SnapshotCache&) { return out << "SnapshotCache { .. }"; }

SnapshotCacheBuilder::SnapshotCacheBuilder(std::shared_ptr<SnapshotStore> store,
                                           std::shared_ptr<identity::DeviceKeyStore> device_keys,
                                           async::RuntimeHandle runtime)
    : store_(std::move(store)),
      device_keys_(std::move(device_keys)),
      runtime_(std::move(runtime)),
      clock_(std::make_shared<async::SystemWallClock>()),
      monotonic_(std::make_shared<async::SystemClientClock>()) {}

SnapshotCacheBuilder& SnapshotCacheBuilder::witness(std::shared_ptr<identity::ApplicationPolicyWitnessStore> witness) {
  witness_ = std::move(witness);
  return *this;
}

SnapshotCacheBuilder& SnapshotCacheBuilder::clock(std::shared_ptr<async::WallClock> clock) {
  clock_ = std::move(clock);
  return *this;
}

SnapshotCacheBuilder& SnapshotCacheBuilder::monotonic(std::shared_ptr<async::ClientClock> monotonic) {
  monotonic_ = std::move(monotonic);
  return *this;
}

SnapshotCache SnapshotCacheBuilder::build() && {
  auto inner = std::make_shared<Inner>(std::move(runtime_));
  inner->store = std::move(store_);
  inner->device_keys = std::move(device_keys_);
  inner->witness = std::move(witness_);
  inner->clock = std::move(clock_);
  inner->monotonic = std::move(monotonic_);
  return SnapshotCache(std::move(inner));
}

SnapshotCacheBuilder SnapshotCache::builder(std::shared_ptr<SnapshotStore> store,
                                            std::shared_ptr<identity::DeviceKeyStore> device_keys,
                                            async::RuntimeHandle runtime) {
  return SnapshotCacheBuilder(std::move(store), std::move(device_keys), std::move(runtime));
}

std::uint64_t SnapshotCache::issue() const { return inner_->draw(); }

async::watch::Receiver<std::uint64_t> SnapshotCache::preference_changes() const {
  return inner_->preference_watch.subscribe();
}

void SnapshotCache::withdraw_preferences() const {
  {
    std::lock_guard lock(inner_->state_mutex);
    State& state = inner_->state;
    if (!state.opened_device) {
      state.preferences_withdrawn = true;
      return;
    }
    if (!state.envelope || !state.envelope->preferences) return;
    state.envelope->preferences.reset();
    state.versions.erase(SnapshotKind::Preferences);
    state.refreshed_at.erase(SnapshotKind::Preferences);
  }
  inner_->signal_preferences();
  // Nobody awaits this write; a failure of it is the persist's own business.
  (void)inner_->runtime.spawn_blocking([inner = inner_] {
    try {
      std::lock_guard lock(inner->state_mutex);
      Turn(*inner, inner->state).persist();
    } catch (...) {
    }
  });
}

asio::awaitable<std::optional<generated::DeviceId>> SnapshotCache::opened() const {
  const std::shared_ptr<Inner> inner = inner_;
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(inner->state_mutex);
    if (inner->state.opened_device) co_return opened_answer(inner->state);
    epoch = inner->state.bind_epoch;
  }
  auto acquiring = inner->bind_gate.acquire();
  auto permit = co_await std::move(acquiring);
  std::uint64_t erase_stamp = 0;
  {
    std::lock_guard lock(inner->state_mutex);
    // Another bind finished while this one waited for the gate.
    if (inner->state.opened_device || inner->state.bind_epoch != epoch) co_return opened_answer(inner->state);
    erase_stamp = inner->state.erase_stamp;
  }
  std::optional<identity::LocalDeviceIdentity> identity;
  bool witness_read = true;
  if (inner->witness) {
    auto reading = inner->witness->policy_witness();
    auto witness = co_await std::move(reading);
    if (witness) {
      const bool active = witness->has_value() && (*witness)->state() != identity::WitnessState::inactive;
      std::lock_guard lock(inner->state_mutex);
      inner->state.policy_protected = active;
    } else {
      witness_read = false;
    }
  }
  if (witness_read) {
    auto reading = inner->device_keys->identity();
    auto read_identity = co_await std::move(reading);
    if (read_identity) identity = std::move(*read_identity);
  }
  auto binding = turn(inner, [identity, erase_stamp](Turn& running) { bind(running, identity, erase_stamp); });
  // A bind turn that never ran leaves the cache unopened; the next call tries again.
  auto bound = co_await std::move(binding);
  (void)bound;
  std::lock_guard lock(inner->state_mutex);
  co_return opened_answer(inner->state);
}

asio::awaitable<std::expected<std::optional<CachedSnapshot<generated::Preferences>>, ClientError>>
SnapshotCache::preferences() const {
  return read<generated::Preferences>(*this, inner_, SnapshotKind::Preferences, &SnapshotEnvelope::preferences);
}

asio::awaitable<std::expected<std::optional<CachedSnapshot<generated::UsageSummaryResponse>>, ClientError>>
SnapshotCache::usage() const {
  return read<generated::UsageSummaryResponse>(*this, inner_, SnapshotKind::Usage, &SnapshotEnvelope::usage);
}

asio::awaitable<std::expected<void, ClientError>> SnapshotCache::record_bootstrap(
    snapshots::BootstrapSnapshot snapshot, std::uint64_t stamp, std::optional<generated::UsageDisplay> display) const {
  auto opening = opened();
  const auto device = co_await std::move(opening);
  if (!device) co_return std::expected<void, ClientError>();
  // Both forms of the answer carry these members alike.
  const auto& answer = snapshot.answer();
  generated::UserId user_id = std::visit([](const auto& form) { return form.user_id(); }, answer);
  generated::ProtocolRequirements requirements = std::visit([](const auto& form) { return form.protocol(); }, answer);
  const generated::UsageSummaryResponse& answered_usage =
      std::visit([](const auto& form) -> const generated::UsageSummaryResponse& { return form.usage(); }, answer);
  auto usage = with_display(answered_usage, std::move(display));
  if (!usage) co_return std::unexpected(std::move(usage.error()));
  auto recording =
      turn(inner_, [user_id = std::move(user_id), preferences = snapshot.preferences(), usage = std::move(*usage),
                    requirements = std::move(requirements), stamp](Turn& running) mutable {
        return running.record_bootstrap(std::move(user_id), std::move(preferences), std::move(usage),
                                        std::move(requirements), stamp);
      });
  auto recorded = co_await std::move(recording);
  co_return flattened(std::move(recorded));
}

asio::awaitable<void> SnapshotCache::record_preferences(generated::Preferences preferences, std::uint64_t stamp) const {
  auto opening = opened();
  const auto device = co_await std::move(opening);
  if (!device) co_return;
  auto recording = turn(inner_, [preferences = std::move(preferences), stamp](Turn& running) mutable {
    if (!running.recordable(stamp)) return;
    running.apply_preferences(std::move(preferences), stamp);
    running.persist();
  });
  auto recorded = co_await std::move(recording);
  (void)recorded;
}

asio::awaitable<std::expected<void, ClientError>> SnapshotCache::record_usage(
    generated::UsageSummaryResponse summary, std::optional<generated::UsageDisplay> display,
    std::uint64_t stamp) const {
  auto opening = opened();
  const auto device = co_await std::move(opening);
  if (!device) co_return std::expected<void, ClientError>();
  auto stored = with_display(summary, std::move(display));
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  auto recording =
      turn(inner_, [summary = std::move(*stored), stamp](Turn& running) mutable -> std::expected<void, ClientError> {
        if (!running.recordable(stamp)) return {};
        auto applied = running.apply_usage(std::move(summary), stamp);
        if (!applied) return applied;
        running.persist();
        return {};
      });
  auto recorded = co_await std::move(recording);
  co_return flattened(std::move(recorded));
}

asio::awaitable<void> SnapshotCache::drop_preferences() const {
  auto opening = opened();
  const auto device = co_await std::move(opening);
  if (!device) co_return;
  auto dropping = turn(inner_, [](Turn& running) {
    if (running.opened()) running.drop_preferences();
  });
  auto dropped = co_await std::move(dropping);
  (void)dropped;
}

asio::awaitable<void> SnapshotCache::erase() const {
  auto erasing = turn(inner_, [](Turn& running) { running.erase(); });
  auto erased = co_await std::move(erasing);
  (void)erased;
}

asio::awaitable<std::expected<void, ClientError>> SnapshotCache::erase_policy_checked() const {
  auto erasing = turn(inner_, [](Turn& running) { return running.erase_policy_checked(); });
  auto erased = co_await std::move(erasing);
  co_return flattened(std::move(erased));
}

asio::awaitable<void> SnapshotCache::revoked(generated::DeviceId device_id) const {
  auto opening = opened();
  const auto device = co_await std::move(opening);
  if (!device || *device != device_id) co_return;
  auto erasing = erase();
  co_await std::move(erasing);
}

asio::awaitable<void> SnapshotCache::observe(ClientError failure) const {
  if (!error::is_device_invalid(failure)) co_return;
  auto erasing = erase();
  co_await std::move(erasing);
}

asio::awaitable<std::expected<std::optional<SnapshotEnvelope>, ClientError>> SnapshotCache::load_policy_envelope(
    bool witness_active, std::optional<generated::DeviceId> device_id) const {
  using Answer = std::expected<std::optional<SnapshotEnvelope>, ClientError>;
  auto loading = turn(inner_, [witness_active, device_id = std::move(device_id)](Turn& running) -> Answer {
    State& state = running.state();
    SnapshotStore& store = *running.inner().store;
    const auto invalid_state = std::unexpected(ClientError::local(LocalFailure::invalidState));
    state.policy_protected = witness_active;
    if (!store.prepare()) return invalid_state;
    auto bytes = store.load(running.inner().max_bytes);
    if (!bytes) return invalid_state;
    if (!*bytes) return std::nullopt;
    auto envelope = SnapshotEnvelope::decode(**bytes);
    if (!envelope) return std::unexpected(ClientError::local(LocalFailure::invalidInput));
    state.policy_protected = witness_active || envelope->application_policy.has_value();
    if (state.policy_protected && !store.verify_policy_protection()) return invalid_state;
    if (device_id && *device_id == envelope->device_id) {
      state.opened_device = device_id;
      state.envelope = std::move(*envelope);
      if (std::exchange(state.preferences_withdrawn, false)) running.drop_preferences();
      return state.envelope;
    }
    if (state.policy_protected) return std::move(*envelope);
    auto erased = running.erase_policy_checked();
    if (!erased) return std::unexpected(std::move(erased.error()));
    return std::nullopt;
  });
  auto loaded = co_await std::move(loading);
  co_return flattened(std::move(loaded));
}

asio::awaitable<bool> SnapshotCache::policy_record_fits(ApplicationPolicyRecord record, generated::DeviceId device_id,
                                                        generated::UserId user_id) const {
  auto measuring =
      turn(inner_, [record = std::move(record), device_id = std::move(device_id), user_id = std::move(user_id)](
                       Turn& running) { return running.policy_record_fits(record, device_id, user_id); });
  auto fits = co_await std::move(measuring);
  co_return fits.value_or(false);
}

asio::awaitable<std::expected<void, PolicySaveFailure>> SnapshotCache::save_policy_record(
    ApplicationPolicyRecord record, generated::DeviceId device_id, generated::UserId user_id) const {
  auto saving =
      turn(inner_, [record = std::move(record), device_id = std::move(device_id), user_id = std::move(user_id)](
                       Turn& running) { return running.save_policy_record(record, device_id, user_id); });
  auto saved = co_await std::move(saving);
  if (!saved) co_return std::unexpected(PolicySaveFailure(PolicySaveFailure::Client{std::move(saved.error())}));
  co_return std::move(*saved);
}

}  // namespace velunor::client::cache
