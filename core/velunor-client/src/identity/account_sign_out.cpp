#include "velunor/client/identity/account_sign_out.hpp"

#include <utility>

#include "velunor/client/identity/device_credentials.hpp"

namespace velunor::client::identity {

using error::ClientError;
using Outcome = std::expected<void, ClientError>;

AccountSignOut::AccountSignOut(std::shared_ptr<signer::IdentityProvider> identity_provider,
                               std::optional<cache::SnapshotCache> cache)
    : identity_provider_(std::move(identity_provider)), cache_(std::move(cache)) {}

boost::asio::awaitable<Outcome> AccountSignOut::sign_out() const {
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

}  // namespace velunor::client::identity
