#include "velunor/client/credentials/account_sign_out.hpp"

#include <utility>

#include "velunor/client/credentials/device_credentials.hpp"

namespace velunor::client::credentials {

using error::ClientError;
using Outcome = std::expected<void, ClientError>;

AccountSignOut::AccountSignOut(std::shared_ptr<signer::IdentityProvider> identity_provider,
                               std::optional<cache::SnapshotCache> cache)
    : identity_provider_(std::move(identity_provider)), cache_(std::move(cache)) {}

AccountSignOut AccountSignOut::with_platform_support(policy::PlatformSupportCoordinator support) && {
  support_ = std::move(support);
  return std::move(*this);
}

AccountSignOut AccountSignOut::with_application_policy(policy::ApplicationPolicyState state) && {
  policy_state_ = std::move(state);
  return std::move(*this);
}

boost::asio::awaitable<Outcome> AccountSignOut::sign_out() const {
  if (support_) support_->invalidate();
  if (policy_state_) {
    // The reset erases the cached policy before it signs out.
    auto resetting = policy_state_->reset([provider = identity_provider_] { return signed_out(*provider); }, true);
    auto failure = co_await std::move(resetting);
    if (failure) co_return std::unexpected(std::move(*failure));
    co_return Outcome();
  }
  Outcome first;
  if (cache_) {
    auto erasing = cache_->erase_policy_checked();
    first = co_await std::move(erasing);
  }
  auto signing_out = signed_out(*identity_provider_);
  auto done = co_await std::move(signing_out);
  if (first && !done) first = std::move(done);
  co_return first;
}

}  // namespace velunor::client::credentials
