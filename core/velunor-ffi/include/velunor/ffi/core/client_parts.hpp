#pragma once

#include <memory>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/caching_control/caching_control.hpp"
#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/credentials/account_sign_out.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/client/policy/application_policy_state.hpp"
#include "velunor/client/policy/platform_support.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/ffi/ports/identity_bridge.hpp"

namespace velunor::ffi::core {

// The server client a core keeps and copies into every client handle and
// screen: copies share every component and copy the configuration.
struct ClientParts {
  async::RuntimeHandle runtime;
  client::config::ClientConfiguration configuration;
  client::control::ControlClient control;
  client::credentials::DeviceCredentials credentials;
  client::credentials::AccountSignOut sign_out;
  client::caching_control::CachingControlClient caching;
  client::cache::SnapshotCache cache;
  std::shared_ptr<client::policy::ApplicationPolicyAccess> policy_access;
  client::policy::ApplicationPolicyState policy_state;
  client::policy::PlatformSupportCoordinator platform_support;
  std::shared_ptr<client::identity::SealedDeviceKeyStore> key_store;
  std::shared_ptr<ports::IdentityBridge> identity;
  std::shared_ptr<async::ClientClock> clock;
  std::shared_ptr<async::WallClock> wall;
  // The proof time and transport the control client signs and sends with,
  // for the clients made on request (the keyboard's).
  std::shared_ptr<client::ports::ProofFreshness> proof_time;
  std::shared_ptr<const client::http::HttpTransport> transport;
  client::snapshots::PolicyClientMetadata metadata;
  protocol::generated::AgentVersion agent_version;
  client::config::ApiOrigin origin;
  // What the transport and the live channel trust.
  client::tls::ClientConfig trust;
};

}  // namespace velunor::ffi::core
