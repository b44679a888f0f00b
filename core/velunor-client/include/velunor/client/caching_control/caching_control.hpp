#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <utility>

#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/error/device_invalid.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/policy/platform_support.hpp"
#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/generated/usage.hpp"

namespace velunor::client::caching_control {

// The way through which every control call whose answer the system keeps
// goes: it draws a write stamp before the request leaves, records a fresh
// answer in the snapshot cache under that stamp, and settles every failure,
// so that one proving this device gone has erased the cache and destroyed
// the credentials before the caller sees it. Copies share the cache and the
// credentials.
class CachingControlClient {
 public:
  template <class T>
  using Result = std::expected<T, error::ClientError>;
  using PolicyResult = Result<snapshots::PolicySnapshot>;
  using PreferencesResult = Result<protocol::generated::Preferences>;
  using Outcome = Result<void>;

  CachingControlClient(control::ControlClient control, cache::SnapshotCache cache,
                       std::optional<credentials::DeviceCredentials> credentials)
      : control_(std::move(control)), cache_(std::move(cache)), credentials_(std::move(credentials)) {}

  boost::asio::awaitable<PolicyResult> policy_bootstrap(snapshots::PolicyClientMetadata metadata) const;
  // The coordinator's read, or its recovery read with `retry`.
  boost::asio::awaitable<PolicyResult> platform_bootstrap(policy::PlatformSupportCoordinator support, bool retry) const;
  boost::asio::awaitable<PreferencesResult> preferences() const;
  boost::asio::awaitable<PreferencesResult> update_preferences(preferences::PreferencesPatch patch) const;
  boost::asio::awaitable<PreferencesResult> platform_update_preferences(policy::PlatformSupportCoordinator support,
                                                                        preferences::PreferencesPatch patch) const;
  // Abandoning the call before it settled withdraws the cached preferences:
  // the change may already have reached the server.
  boost::asio::awaitable<PreferencesResult> platform_preference_intent(
      policy::PlatformSupportCoordinator support, protocol::generated::PlatformPreferenceIntentRequest request) const;
  // Revoking this very device destroys the credentials once the server
  // confirmed it.
  boost::asio::awaitable<Outcome> revoke_device(protocol::generated::DeviceId device_id) const;
  boost::asio::awaitable<Outcome> platform_revoke_device(policy::PlatformSupportCoordinator support,
                                                         protocol::generated::DeviceId device_id) const;
  boost::asio::awaitable<Result<protocol::generated::UsageSummaryResponse>> policy_usage_summary() const;

  // The result unchanged. A device-invalid failure first erases the cache,
  // then every failure is shown to the credentials; both have finished
  // before this returns, and what they report is dropped.
  template <class T>
  boost::asio::awaitable<Result<T>> settled(Result<T> result) const {
    if (result) co_return result;
    if (error::is_device_invalid(result.error())) {
      auto erasing = cache_.erase();
      co_await std::move(erasing);
    }
    if (credentials_) {
      auto observing = credentials_->observe(result.error());
      const auto dropped = co_await std::move(observing);
      static_cast<void>(dropped);
    }
    co_return result;
  }

  // This device's id; none without credentials, before enrolment, or when
  // the key cannot be read.
  boost::asio::awaitable<std::optional<protocol::generated::DeviceId>> own_device() const;
  // Destroys the credentials when the revoked device is this one.
  boost::asio::awaitable<void> destroy_if_own(std::optional<protocol::generated::DeviceId> own,
                                              protocol::generated::DeviceId revoked) const;
  // Whether a failure of `operation` leaves the cached preferences in doubt.
  static bool withdraws(const error::ClientError& failure, operations::ControlOperation operation) noexcept;

  const control::ControlClient& control() const noexcept { return control_; }
  const cache::SnapshotCache& cache() const noexcept { return cache_; }
  const std::optional<credentials::DeviceCredentials>& credentials() const noexcept { return credentials_; }

  // CachingControlClient { control: .., cache: .., credentials: .. }
  friend std::ostream& operator<<(std::ostream& out, const CachingControlClient& client);

 private:
  // Records a bootstrap's snapshot under `stamp`; the cache's failure
  // replaces it.
  boost::asio::awaitable<PolicyResult> recorded(PolicyResult result, std::uint64_t stamp) const;
  // Settles a preference change and drops the cached preferences when its
  // failure leaves them in doubt.
  boost::asio::awaitable<PreferencesResult> settled_change(PreferencesResult result, std::uint64_t stamp,
                                                           operations::ControlOperation operation) const;

  // After a revocation: the cache forgets the revoked device, the failure
  // is settled, and revoking this device destroys the credentials.
  boost::asio::awaitable<Outcome> revocation_settled(Outcome result, std::optional<protocol::generated::DeviceId> own,
                                                     protocol::generated::DeviceId device_id) const;

  control::ControlClient control_;
  cache::SnapshotCache cache_;
  std::optional<credentials::DeviceCredentials> credentials_;
};

}  // namespace velunor::client::caching_control
