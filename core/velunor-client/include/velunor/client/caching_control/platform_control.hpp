#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <ostream>
#include <utility>

#include "velunor/client/caching_control/caching_control.hpp"
#include "velunor/client/policy/platform_support.hpp"

namespace velunor::client::caching_control {

// The entry for the control calls whose course depends on the contract the
// server applies: the bootstrap and the preferences update, each stamped,
// recorded and settled by the caching client and guarded by the
// coordinator's generation.
class PlatformControlClient {
 public:
  PlatformControlClient(CachingControlClient caching, policy::PlatformSupportCoordinator support)
      : caching_(std::move(caching)), support_(std::move(support)) {}

  // The discovered support, recorded in the cache; with `retry`, discovered
  // afresh.
  boost::asio::awaitable<std::expected<snapshots::PolicySnapshot, error::ClientError>> bootstrap(bool retry) const {
    return caching_.platform_bootstrap(support_, retry);
  }
  // The new preferences, carrying the patch's revision plus one.
  boost::asio::awaitable<std::expected<protocol::generated::Preferences, error::ClientError>> update_preferences(
      const preferences::PreferencesPatch& patch) const {
    return caching_.platform_update_preferences(support_, patch);
  }

  const CachingControlClient& caching() const noexcept { return caching_; }
  const policy::PlatformSupportCoordinator& support() const noexcept { return support_; }

  // PlatformControlClient { caching: .., support: .. }
  friend std::ostream& operator<<(std::ostream& out, const PlatformControlClient& client) {
    return out << "PlatformControlClient { caching: " << client.caching_ << ", support: " << client.support_ << " }";
  }

 private:
  CachingControlClient caching_;
  policy::PlatformSupportCoordinator support_;
};

}  // namespace velunor::client::caching_control
