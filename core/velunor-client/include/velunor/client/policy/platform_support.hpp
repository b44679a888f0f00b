#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/policy/application_policy_state.hpp"
#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"

namespace velunor::client::policy {

// What the last discovery found out about the server's policy contract.
enum class PlatformSupportState : std::uint8_t {
  // Nothing settled since the last invalidation, or the last discovery over
  // the platform route failed.
  Unknown = 0,
  // The platform contract is in force: preferences and devices may be
  // managed through it.
  Mixed = 1,
  // The server answered in the legacy form; nothing is managed through it.
  LegacyReadOnly = 2,
};

std::ostream& operator<<(std::ostream& out, PlatformSupportState state);

// How a discovery asks for the bootstrap. It only moves away from the
// platform contract, and comes back only through an invalidation.
enum class BootstrapRoute : std::uint8_t {
  PlatformContract = 0,
  LegacyContract = 1,
  Plain = 2,
};

std::ostream& operator<<(std::ostream& out, BootstrapRoute route);

// Finds out by a discovery bootstrap which policy contract the server
// applies and whether this device may manage its preferences and devices
// through it; checks that the answer is this device's and this user's, hands
// its application policy to the policy state and keeps what it learned until
// it is invalidated. Its life is divided into generations: every invalidation
// and every cancelled shared read starts a new one, and a result or check of
// an older one is Cancelled. Copies share one coordinator.
class PlatformSupportCoordinator {
 public:
  struct Inner;
  using PolicyResult = std::expected<snapshots::PolicySnapshot, error::ClientError>;
  using Outcome = std::expected<void, error::ClientError>;
  using PreferencesResult = std::expected<protocol::generated::Preferences, error::ClientError>;

  // Sends nothing and touches no storage.
  static PlatformSupportCoordinator make(control::ControlClient control, snapshots::PolicyClientMetadata metadata,
                                         std::shared_ptr<signer::IdentityProvider> identity_provider,
                                         std::shared_ptr<identity::DeviceKeyStore> key_store,
                                         std::optional<ApplicationPolicyState> policy_state,
                                         async::RuntimeHandle runtime);

  std::uint64_t generation() const;
  // Cancelled unless `generation` is still the current one.
  Outcome current(std::uint64_t generation) const;
  // Forgets everything the current generation learned and starts a new one.
  void invalidate() const;

  // One discovery for `generation`; run by the task a read spawns.
  boost::asio::awaitable<PolicyResult> discover(std::uint64_t generation) const;
  // The discovered support: joins the discovery in flight, or starts one.
  boost::asio::awaitable<PolicyResult> read() const;
  // Forgets what was discovered (keeping the refusal of intents) and reads
  // afresh, or joins a recovery of this generation already under way.
  boost::asio::awaitable<PolicyResult> retry() const;

  // Whether this device may manage through the platform contract now: a
  // managed discovery of this generation, the user still signed in and the
  // device key still the one that discovery saw.
  boost::asio::awaitable<Outcome> require_management() const;
  boost::asio::awaitable<Outcome> authorize_management(std::uint64_t generation) const;
  // Management, and `revision` is the one the server last confirmed.
  boost::asio::awaitable<Outcome> authorize_scalar(std::int64_t revision, std::uint64_t generation) const;
  // Management, intents offered and not refused, and `revision` confirmed.
  boost::asio::awaitable<Outcome> require_preference_management(std::int64_t revision) const;
  // An intent that needs the writing tone presets only while they are
  // offered.
  Outcome require_writing_tone(const protocol::generated::PlatformPreferenceIntent& intent) const;

  // The management operations: each checks before it builds its request and
  // again before every attempt, and keeps what the server confirmed only
  // while its generation is still current.
  boost::asio::awaitable<Outcome> revoke_device(protocol::generated::DeviceId device_id) const;
  boost::asio::awaitable<PreferencesResult> update_preferences(const preferences::PreferencesPatch& patch) const;
  boost::asio::awaitable<PreferencesResult> apply_preference_intent(
      const protocol::generated::PlatformPreferenceIntentRequest& request) const;

  // The shared state, for this module's steps and their tests.
  const std::shared_ptr<Inner>& inner() const noexcept { return inner_; }

  // PlatformSupportCoordinator { state: Unknown, .. }
  friend std::ostream& operator<<(std::ostream& out, const PlatformSupportCoordinator& coordinator);

 private:
  explicit PlatformSupportCoordinator(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<Inner> inner_;
};

// Whether the intent changes a style that only the writing tone presets
// offer.
bool needs_writing_tone(const protocol::generated::PlatformPreferenceIntent& intent) noexcept;

}  // namespace velunor::client::policy
