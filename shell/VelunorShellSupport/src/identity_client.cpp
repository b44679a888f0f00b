#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorShellSupport {

boost::asio::awaitable<std::optional<AccountEmail>> IdentityClient::accountEmail() { co_return std::nullopt; }

boost::asio::awaitable<std::set<SocialProvider>> IdentityClient::socialProviders() {
  co_return std::set<SocialProvider>{SocialProvider::google, SocialProvider::apple};
}

boost::asio::awaitable<std::set<SocialProvider>> ClerkBackend::socialProviders() {
  co_return std::set<SocialProvider>{SocialProvider::google, SocialProvider::apple};
}

}  // namespace VelunorShellSupport
