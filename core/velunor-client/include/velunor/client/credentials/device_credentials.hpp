#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/policy/application_policy_state.hpp"
#include "velunor/client/policy/platform_support.hpp"
#include "velunor/client/signer/identity_provider.hpp"

namespace velunor::client::credentials {

// Why the device's credentials are torn down.
enum class TeardownCause : std::uint8_t {
  deviceRevoked = 0,
  revokedByThisDevice = 1,
  deviceUnrecognized = 2,
  accountDeletionPending = 3,
};

enum class TeardownStep : std::uint8_t {
  eraseCachedPolicy,
  destroyDeviceKey,
  signOutIdentity,
};

std::string_view name(TeardownCause cause) noexcept;
std::string_view name(TeardownStep step) noexcept;
std::ostream& operator<<(std::ostream& out, TeardownCause cause);
std::ostream& operator<<(std::ostream& out, TeardownStep step);

// The steps a cause takes, in the order they run.
std::span<const TeardownStep> steps_of(TeardownCause cause) noexcept;

// The cause a failed call's error tears the credentials down for; none for
// every error that leaves them alone.
std::optional<TeardownCause> teardown_cause(const error::ClientError& failure) noexcept;

// What observing a failure did: none (untouched) or the cause the
// credentials were torn down for; the teardown's own failure otherwise.
using Observation = std::expected<std::optional<TeardownCause>, error::ClientError>;

// The device's credentials: its sealed key with the enrolment record, the
// user's session, and the application policy cached and derived for this
// device. When the server says the device is gone they all go, in a fixed
// order, so nothing signs with a dead key and nothing writes under a stale
// policy. Copies share everything.
class DeviceCredentials {
 public:
  DeviceCredentials(std::shared_ptr<identity::DeviceKeyStore> key_store,
                    std::shared_ptr<signer::IdentityProvider> identity_provider,
                    std::optional<cache::SnapshotCache> cache = std::nullopt);

  DeviceCredentials with_record_reading(std::shared_ptr<identity::DeviceRecordReading> reading) &&;
  // A teardown invalidates this coordinator first.
  DeviceCredentials with_platform_support(policy::PlatformSupportCoordinator support) &&;
  // A teardown runs as this state's reset: writes are refused from its start.
  DeviceCredentials with_application_policy(policy::ApplicationPolicyState state) &&;

  // Tears down for the cause the failure names; the failure itself is the
  // caller's to return.
  boost::asio::awaitable<Observation> observe(error::ClientError failure) const;
  // Runs every step of the cause; the first failure, when one failed. With a
  // policy state the steps run inside its reset, which erases the cached
  // policy itself; abandoning the call leaves a queued reset to run on.
  boost::asio::awaitable<std::expected<void, error::ClientError>> destroy(TeardownCause cause) const;
  // The steps of the cause in order, each after the previous one ended, a
  // failing one not stopping the rest; the first failure is answered.
  boost::asio::awaitable<std::expected<void, error::ClientError>> remaining_steps(TeardownCause cause,
                                                                                  bool erase_enabled) const;
  // The enrolled device id, none when the key was never enrolled.
  boost::asio::awaitable<std::expected<std::optional<protocol::generated::DeviceId>, error::ClientError>>
  recorded_device_id() const;

  const std::shared_ptr<identity::DeviceKeyStore>& key_store() const noexcept { return key_store_; }
  const std::shared_ptr<identity::DeviceRecordReading>& record_reading() const noexcept { return record_reading_; }

  // "DeviceCredentials { .. }"
  friend std::ostream& operator<<(std::ostream& out, const DeviceCredentials& credentials);

 private:
  std::shared_ptr<identity::DeviceKeyStore> key_store_;
  std::shared_ptr<signer::IdentityProvider> identity_provider_;
  std::optional<cache::SnapshotCache> cache_;
  std::shared_ptr<identity::DeviceRecordReading> record_reading_;
  std::optional<policy::PlatformSupportCoordinator> support_;
  std::optional<policy::ApplicationPolicyState> policy_state_;
};

// Signs the identity provider out; its failure as Identity.
boost::asio::awaitable<std::expected<void, error::ClientError>> signed_out(signer::IdentityProvider& provider);

}  // namespace velunor::client::credentials
