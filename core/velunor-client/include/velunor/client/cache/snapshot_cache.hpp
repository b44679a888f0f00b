#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <variant>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/cache/application_policy_record.hpp"
#include "velunor/client/cache/envelope.hpp"
#include "velunor/client/cache/kind.hpp"
#include "velunor/client/cache/store.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"

namespace velunor::client::cache {

// A value read from the cache, with when it was stored and how old it is.
template <typename T>
struct CachedSnapshot {
  T value;
  // Its stored time, wall-clock milliseconds since the Unix epoch.
  std::int64_t stored_at_ms = 0;
  // Wall-clock time since then in whole milliseconds; zero for a future time.
  async::Duration age;
  // Monotonic time since this process last took or confirmed the value;
  // none for a value read from the file and not refreshed since.
  std::optional<async::Duration> held_for;

  friend bool operator==(const CachedSnapshot&, const CachedSnapshot&) = default;
};

// Why a policy record was not saved.
class PolicySaveFailure {
 public:
  // The cache file with the record would pass the size bound; nothing written.
  struct TooLarge {
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  struct Client {
    error::ClientError error;
    friend bool operator==(const Client&, const Client&) = default;
  };

  PolicySaveFailure(TooLarge value) noexcept : value_(value) {}
  PolicySaveFailure(Client value) : value_(std::move(value)) {}

  const std::variant<TooLarge, Client>& value() const noexcept { return value_; }
  friend bool operator==(const PolicySaveFailure&, const PolicySaveFailure&) = default;
  friend std::ostream& operator<<(std::ostream& out, const PolicySaveFailure& failure);

 private:
  std::variant<TooLarge, Client> value_;
};

class SnapshotCache;

class SnapshotCacheBuilder {
 public:
  SnapshotCacheBuilder& witness(std::shared_ptr<identity::ApplicationPolicyWitnessStore> witness);
  SnapshotCacheBuilder& clock(std::shared_ptr<async::WallClock> clock);
  SnapshotCacheBuilder& monotonic(std::shared_ptr<async::ClientClock> monotonic);
  SnapshotCache build() &&;

 private:
  friend class SnapshotCache;
  SnapshotCacheBuilder(std::shared_ptr<SnapshotStore> store, std::shared_ptr<identity::DeviceKeyStore> device_keys,
                       async::RuntimeHandle runtime);

  std::shared_ptr<SnapshotStore> store_;
  std::shared_ptr<identity::DeviceKeyStore> device_keys_;
  async::RuntimeHandle runtime_;
  std::shared_ptr<identity::ApplicationPolicyWitnessStore> witness_;
  std::shared_ptr<async::WallClock> clock_;
  std::shared_ptr<async::ClientClock> monotonic_;
};

// The last preferences, usage summary and protocol requirements the server
// gave for the enrolled device, and the application policy record, kept in
// memory and in one file. Every read and change runs as one turn on the
// runtime's blocking pool under the cache's one state mutex. Copies share
// one cache.
class SnapshotCache {
 public:
  // The largest cache file written, in bytes, and the read limit.
  static constexpr std::uint64_t max_bytes = 262144;
  // Entries stored this long ago, or further than the skew ahead, are dropped.
  static constexpr async::Duration max_age = async::Duration::from_seconds(604800);
  static constexpr async::Duration future_skew = async::Duration::from_seconds(300);

  static SnapshotCacheBuilder builder(std::shared_ptr<SnapshotStore> store,
                                      std::shared_ptr<identity::DeviceKeyStore> device_keys,
                                      async::RuntimeHandle runtime);

  // The next write stamp. Draw it before sending the request whose answer
  // will be recorded; an answer stamped before an erase is dropped.
  std::uint64_t issue() const;
  // A receiver woken at the next change of the cached preferences.
  async::watch::Receiver<std::uint64_t> preference_changes() const;
  // Forgets the cached preferences now; before the cache is opened, those of
  // the file it adopts next.
  void withdraw_preferences() const;

  // The enrolled device the cache serves, binding it first when needed.
  boost::asio::awaitable<std::optional<protocol::generated::DeviceId>> opened() const;
  boost::asio::awaitable<
      std::expected<std::optional<CachedSnapshot<protocol::generated::Preferences>>, error::ClientError>>
  preferences() const;
  boost::asio::awaitable<
      std::expected<std::optional<CachedSnapshot<protocol::generated::UsageSummaryResponse>>, error::ClientError>>
  usage() const;
  // Records the preferences, usage summary (carrying `display`) and protocol
  // requirements a bootstrap answered for its user. A bootstrap of another
  // user than the cached one replaces the cache, or is dropped while a policy
  // record protects it.
  boost::asio::awaitable<std::expected<void, error::ClientError>> record_bootstrap(
      snapshots::BootstrapSnapshot snapshot, std::uint64_t stamp,
      std::optional<protocol::generated::UsageDisplay> display) const;
  boost::asio::awaitable<void> record_preferences(protocol::generated::Preferences preferences,
                                                  std::uint64_t stamp) const;
  boost::asio::awaitable<std::expected<void, error::ClientError>> record_usage(
      protocol::generated::UsageSummaryResponse summary, std::optional<protocol::generated::UsageDisplay> display,
      std::uint64_t stamp) const;
  boost::asio::awaitable<void> drop_preferences() const;
  // Forgets everything, unless a policy record is or may be in force.
  boost::asio::awaitable<void> erase() const;
  // Removes the file even under policy protection and proves it is gone.
  boost::asio::awaitable<std::expected<void, error::ClientError>> erase_policy_checked() const;
  // Erases when the given device is the one the cache serves.
  boost::asio::awaitable<void> revoked(protocol::generated::DeviceId device_id) const;
  // Erases when the failure shows that this device is no longer valid.
  boost::asio::awaitable<void> observe(error::ClientError failure) const;

  // The file's envelope for the restore at start; adopted when it belongs to
  // the given device.
  boost::asio::awaitable<std::expected<std::optional<SnapshotEnvelope>, error::ClientError>> load_policy_envelope(
      bool witness_active, std::optional<protocol::generated::DeviceId> device_id) const;
  // Whether the file with this record would stay within the size bound.
  boost::asio::awaitable<bool> policy_record_fits(ApplicationPolicyRecord record,
                                                  protocol::generated::DeviceId device_id,
                                                  protocol::generated::UserId user_id) const;
  // Writes the record, checks the file's protection and reads it back.
  boost::asio::awaitable<std::expected<void, PolicySaveFailure>> save_policy_record(
      ApplicationPolicyRecord record, protocol::generated::DeviceId device_id,
      protocol::generated::UserId user_id) const;

  // "SnapshotCache { .. }"
  friend std::ostream& operator<<(std::ostream& out, const SnapshotCache& cache);

  struct Inner;

 private:
  friend class SnapshotCacheBuilder;
  explicit SnapshotCache(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<Inner> inner_;
};

}  // namespace velunor::client::cache
