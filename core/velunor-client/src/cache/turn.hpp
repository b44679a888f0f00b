#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "velunor/async/semaphore.hpp"
#include "velunor/client/cache/snapshot_cache.hpp"

namespace velunor::client::cache {

// For the value held of one kind: the stamp of the write that delivered it,
// and the number drawn when it was taken into the envelope.
struct Versions {
  std::uint64_t written = 0;
  std::uint64_t applied = 0;
};

// The cache's mutable part, guarded by the state mutex.
struct State {
  std::optional<SnapshotEnvelope> envelope;
  std::optional<protocol::generated::DeviceId> opened_device;
  std::map<SnapshotKind, Versions> versions;
  // Monotonic time at which the value of each kind was last taken or confirmed.
  std::map<SnapshotKind, async::Duration> refreshed_at;
  std::uint64_t bind_epoch = 0;
  // The counter's value at the last erase: no write stamped at or below it lands.
  std::uint64_t erase_stamp = 0;
  std::uint64_t usage_stamp = 0;
  std::uint64_t display_withdrawn_stamp = 0;
  // A policy record is, or may be, in force: clearing and plain erasing stop.
  bool policy_protected = false;
  bool preferences_withdrawn = false;
};

// The device the cache answers for: none while not opened, and none while
// protected with nothing loaded.
std::optional<protocol::generated::DeviceId> opened_answer(const State& state);

struct SnapshotCache::Inner {
  async::RuntimeHandle runtime;
  std::uint64_t max_bytes = SnapshotCache::max_bytes;
  async::Duration max_age = SnapshotCache::max_age;
  async::Duration future_skew = SnapshotCache::future_skew;
  std::shared_ptr<SnapshotStore> store;
  std::shared_ptr<identity::DeviceKeyStore> device_keys;
  std::shared_ptr<async::WallClock> clock;
  std::shared_ptr<async::ClientClock> monotonic;
  async::watch::Sender<std::uint64_t> preference_watch{0};
  std::shared_ptr<identity::ApplicationPolicyWitnessStore> witness;
  // Write stamps, apply numbers and erase stamps, drawn without the state
  // mutex so that no caller waits behind a turn's file work to draw one.
  // Raising the erase stamp still happens under the mutex.
  std::atomic<std::uint64_t> issued{0};
  std::mutex state_mutex;
  State state;
  async::Semaphore bind_gate{1};

  Inner(async::RuntimeHandle runtime_handle) : runtime(std::move(runtime_handle)) {}

  std::uint64_t draw() { return issued.fetch_add(1, std::memory_order_acq_rel) + 1; }
  void signal_preferences();
};

// The primitives a turn combines, over the fixed parts and the locked state.
class Turn {
 public:
  Turn(SnapshotCache::Inner& inner, State& state) noexcept : inner_(inner), state_(state) {}

  State& state() noexcept { return state_; }
  SnapshotCache::Inner& inner() noexcept { return inner_; }

  std::optional<protocol::generated::DeviceId> opened() const { return opened_answer(state_); }
  // Whether a write with this stamp may land; installs an empty envelope for
  // the opened device when none is loaded.
  bool recordable(std::uint64_t stamp);
  void apply_preferences(protocol::generated::Preferences incoming, std::uint64_t stamp);
  std::expected<void, error::ClientError> apply_usage(protocol::generated::UsageSummaryResponse incoming,
                                                      std::uint64_t stamp);
  void apply_requirements(protocol::generated::ProtocolRequirements incoming, std::uint64_t stamp);
  void drop_preferences();
  SnapshotEnvelope policy_envelope(const ApplicationPolicyRecord& record,
                                   const protocol::generated::DeviceId& device_id,
                                   const protocol::generated::UserId& user_id) const;
  // The file's envelope, none without a file; one failure without detail.
  std::expected<std::optional<SnapshotEnvelope>, std::monostate> load();
  void purge();
  template <typename T>
  CachedSnapshot<T> snapshot(const Stamped<T>& stamped, SnapshotKind kind) const;
  void persist();
  // Records what a bootstrap answered for the user: a bootstrap of another
  // user than the cached one replaces the cache, or is dropped under policy
  // protection.
  std::expected<void, error::ClientError> record_bootstrap(protocol::generated::UserId user_id,
                                                           protocol::generated::Preferences preferences,
                                                           protocol::generated::UsageSummaryResponse usage,
                                                           protocol::generated::ProtocolRequirements requirements,
                                                           std::uint64_t stamp);
  // Whether the file a policy save would write stays within the bound.
  bool policy_record_fits(const ApplicationPolicyRecord& record, const protocol::generated::DeviceId& device_id,
                          const protocol::generated::UserId& user_id) const;
  // Writes the record into the file, verifies the file's protection, reads
  // it back, and only then adopts the written envelope.
  std::expected<void, PolicySaveFailure> save_policy_record(const ApplicationPolicyRecord& record,
                                                            const protocol::generated::DeviceId& device_id,
                                                            const protocol::generated::UserId& user_id);
  void clear();
  void erase();
  std::expected<void, error::ClientError> erase_policy_checked();

 private:
  void forget(SnapshotKind kind);
  // Records that the value of the kind was taken now, delivered by `stamp`.
  void taken(SnapshotKind kind, std::uint64_t stamp);

  SnapshotCache::Inner& inner_;
  State& state_;
};

// The summary with its display replaced, through its validating constructor.
std::expected<protocol::generated::UsageSummaryResponse, error::ClientError> with_display(
    const protocol::generated::UsageSummaryResponse& summary, std::optional<protocol::generated::UsageDisplay> display);

}  // namespace velunor::client::cache
