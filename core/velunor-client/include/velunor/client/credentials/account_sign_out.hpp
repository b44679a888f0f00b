#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>

#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/policy/application_policy_state.hpp"
#include "velunor/client/policy/platform_support.hpp"
#include "velunor/client/signer/identity_provider.hpp"

namespace velunor::client::credentials {

// Ends the user's session and forgets the application policy cached for it;
// the device key stays. Copies share everything.
class AccountSignOut {
 public:
  explicit AccountSignOut(std::shared_ptr<signer::IdentityProvider> identity_provider,
                          std::optional<cache::SnapshotCache> cache = std::nullopt);

  AccountSignOut with_platform_support(policy::PlatformSupportCoordinator support) &&;
  AccountSignOut with_application_policy(policy::ApplicationPolicyState state) &&;

  // Erases the cached policy, then signs out, also after a failed erase; the
  // first failure. With a policy state both run inside its reset, which
  // leaves an inactive witness for the kept key.
  boost::asio::awaitable<std::expected<void, error::ClientError>> sign_out() const;

 private:
  std::shared_ptr<signer::IdentityProvider> identity_provider_;
  std::optional<cache::SnapshotCache> cache_;
  std::optional<policy::PlatformSupportCoordinator> support_;
  std::optional<policy::ApplicationPolicyState> policy_state_;
};

}  // namespace velunor::client::credentials
