#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>

#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/signer/identity_provider.hpp"

namespace velunor::client::identity {

// Ends the user's session and forgets the application policy cached for it;
// the device key stays. Copies share everything.
class AccountSignOut {
 public:
  explicit AccountSignOut(std::shared_ptr<signer::IdentityProvider> identity_provider,
                          std::optional<cache::SnapshotCache> cache = std::nullopt);

  // Erases the cached policy, then signs out, also after a failed erase; the
  // first failure.
  boost::asio::awaitable<std::expected<void, error::ClientError>> sign_out() const;

 private:
  std::shared_ptr<signer::IdentityProvider> identity_provider_;
  std::optional<cache::SnapshotCache> cache_;
};

}  // namespace velunor::client::identity
