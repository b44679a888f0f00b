#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "velunor/async/watch.hpp"
#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/caching_control/caching_control.hpp"
#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/session/ports/session_account.hpp"
#include "velunor/session/target/context_preferences.hpp"

namespace velunor::session::adapters {

// The session's account in production: the preferences come from the
// snapshot cache, refreshes and bootstraps go through the control client of
// the contract the server applies (which records their answers in that
// cache), and a failure the session met is settled by the cache and then by
// the device credentials.
class CachedSessionAccount final : public ports::SessionAccount {
 public:
  // The platform-contract client, or the legacy caching client.
  using Client =
      std::variant<client::caching_control::PlatformControlClient, client::caching_control::CachingControlClient>;

  static std::shared_ptr<CachedSessionAccount> make(Client client, client::cache::SnapshotCache cache,
                                                    client::credentials::DeviceCredentials credentials);

  // "CachedSessionAccount { client: platform, .. }" or with "legacy":
  // nothing of the account itself.
  std::string debug() const override;

  // The cached preferences, aged by the time since this process stored
  // them; none when the cache cannot be opened or holds none.
  boost::asio::awaitable<std::optional<target::HeldPreferences>> evidence() override;
  // Asks the server for the preferences and records them in the cache; the
  // answer itself is left for `evidence` to read back.
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> refresh_preferences() override;
  // Reads the account afresh and records it; only the outcome is kept.
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> bootstrap() override;
  // The cache first, then the credentials: a failure showing this device
  // gone erases the cache and destroys the credentials.
  boost::asio::awaitable<void> observe(client::error::ClientError error) override;
  // Always present: the cache's change counter.
  std::optional<async::watch::Receiver<std::uint64_t>> preference_changes() override;

 private:
  CachedSessionAccount(Client client, client::cache::SnapshotCache cache,
                       client::credentials::DeviceCredentials credentials);

  // The legacy bootstrap, stamped, recorded and settled like every call the
  // caching client keeps.
  static boost::asio::awaitable<std::expected<void, client::error::ClientError>> legacy_bootstrap(
      client::caching_control::CachingControlClient caching);

  Client client_;
  client::cache::SnapshotCache cache_;
  client::credentials::DeviceCredentials credentials_;
};

}  // namespace velunor::session::adapters
