#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/generated/application_policy.hpp"

namespace velunor::client::policy {

// The application policy the system adopted for the signed-in user on this
// device, kept consistent between the record in the snapshot cache, its
// witness beside the device key and the view published in the access. When
// it cannot show that the stored policy is whole and belongs to this user,
// device, client version and platform, it publishes a closed view: it fails
// closed.
//
// Every change runs as one step of a serial queue, in the order queued; a
// step runs to its end even when its caller stops waiting. Copies share one
// state.
class ApplicationPolicyState {
 public:
  struct Inner;

  // Whether the read that produced a policy is still the current, authorised
  // one; asked repeatedly, from any worker.
  using Authority = std::function<bool()>;
  // The caller's teardown inside a reset, awaited once.
  using Teardown = std::function<boost::asio::awaitable<std::expected<void, error::ClientError>>()>;

  struct Parts {
    std::shared_ptr<ApplicationPolicyAccess> access;
    config::ApiOrigin origin;
    std::shared_ptr<identity::DeviceKeyStore> device_keys;
    std::shared_ptr<identity::ApplicationPolicyWitnessStore> witness_store;
    cache::SnapshotCache cache;
    snapshots::PolicyClientMetadata metadata;
    std::shared_ptr<async::WallClock> clock;
    async::RuntimeHandle runtime;
  };

  // Reads and publishes nothing.
  static ApplicationPolicyState make(Parts parts);

  // Restores the stored record under its witness and publishes what it
  // allows. Queues nothing while a reset is pending or when `epoch` (the
  // access's current one when none) is no longer current.
  boost::asio::awaitable<void> start(std::optional<std::uint64_t> epoch = std::nullopt) const;
  // Adopts a policy just read from the server for `user` (none: the server
  // sent none). Every failure ends inside in a closed view; nothing is
  // returned. Queues nothing while a reset is pending.
  boost::asio::awaitable<void> accept_authorized(protocol::generated::UserId user,
                                                 std::optional<protocol::generated::ApplicationPolicy> policy,
                                                 Authority authority) const;
  // Forgets the adopted policy. Every verdict is NotApplicable from the
  // moment this is called; the step then marks the witness, erases the
  // cache's policy, runs `teardown` and, with `retain_witness`, leaves an
  // inactive witness of a new generation. Answers the first failure;
  // Cancelled when the runtime shut down before the step ran.
  boost::asio::awaitable<std::optional<error::ClientError>> reset(Teardown teardown, bool retain_witness) const;

  // The shared state, for the steps of this module and their tests.
  const std::shared_ptr<Inner>& inner() const noexcept { return inner_; }

 private:
  explicit ApplicationPolicyState(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<Inner> inner_;
};

}  // namespace velunor::client::policy
