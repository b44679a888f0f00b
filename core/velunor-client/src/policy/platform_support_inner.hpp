#pragma once

// The shared inside of the platform-support coordinator: its fields and the
// one lock over them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "velunor/async/task.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/policy/application_policy_selection.hpp"
#include "velunor/client/policy/platform_support.hpp"

namespace velunor::client::policy {

struct PlatformSupportCoordinator::Inner {
  using Outcome = std::optional<PolicyResult>;

  // The discovery in flight: a receiver of its outcome and its task.
  struct Discovery {
    async::watch::Receiver<Outcome> receiver;
    async::JoinHandle<void> task;
  };

  struct State {
    std::optional<std::int64_t> known_revision;
    std::optional<std::uint64_t> recovery;
    std::optional<snapshots::PolicySnapshot> snapshot;
    std::optional<identity::LocalDeviceIdentity> identity;
    std::optional<protocol::generated::UserId> user_id;
    std::shared_ptr<ApplicationPolicySelection> selection;
    std::uint64_t generation = 0;
    std::optional<Discovery> discovery;
    bool intents_refused = false;
    bool request_writing_tone_presets = true;
    BootstrapRoute route = BootstrapRoute::PlatformContract;
    PlatformSupportState support = PlatformSupportState::Unknown;
  };

  Inner(control::ControlClient control, snapshots::PolicyClientMetadata metadata,
        std::shared_ptr<signer::IdentityProvider> identity_provider,
        std::shared_ptr<identity::DeviceKeyStore> key_store, std::optional<ApplicationPolicyState> policy_state,
        async::RuntimeHandle runtime)
      : control(std::move(control)),
        metadata(std::move(metadata)),
        identity_provider(std::move(identity_provider)),
        key_store(std::move(key_store)),
        policy_state(std::move(policy_state)),
        runtime(std::move(runtime)) {}

  // Runs `f` on the state under the lock. A holder that failed midway left
  // the lock released and the data as it left it; both are used as they are.
  template <class F>
  decltype(auto) with_state(F&& f) {
    std::lock_guard lock(mutex);
    return std::forward<F>(f)(state);
  }

  const control::ControlClient control;
  const snapshots::PolicyClientMetadata metadata;
  const std::shared_ptr<signer::IdentityProvider> identity_provider;
  const std::shared_ptr<identity::DeviceKeyStore> key_store;
  const std::optional<ApplicationPolicyState> policy_state;
  const async::RuntimeHandle runtime;

  std::mutex mutex;
  State state;
};

// The invalidation, on the locked state: a new generation that knows nothing
// of the old one.
void invalidate(PlatformSupportCoordinator::Inner::State& state);

}  // namespace velunor::client::policy
