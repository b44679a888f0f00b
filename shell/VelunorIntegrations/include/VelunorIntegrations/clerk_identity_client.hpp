#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Authentication/authentication.hpp"
#include "VelunorPlatform/Network/url_loading.hpp"
#include "VelunorShellSupport/identity_client.hpp"

// The identity client the application builds once at launch.
namespace VelunorIntegrations::ClerkIdentityClient {

// What the client stands on: the service's client library, the process's
// URL loading, the main executor and the pool, and the bundle identifier.
struct Platform {
  VelunorPlatform::Authentication& library;
  VelunorPlatform::URLLoading& urlLoading;
  boost::asio::any_io_executor main;
  boost::asio::any_io_executor pool;
  std::optional<std::string> bundleIdentifier;
};

// Without a valid key, a client without backend and nothing set up.
// Otherwise URL loading keeps no cache and no cookies for the whole
// process, the library is configured with the key and its options, and the
// client runs over the backend.
std::shared_ptr<VelunorShellSupport::IdentityClient> live(const Platform& platform,
                                                          std::optional<std::string_view> keyText,
                                                          const std::optional<std::string>& keychainService = {});

}  // namespace VelunorIntegrations::ClerkIdentityClient
