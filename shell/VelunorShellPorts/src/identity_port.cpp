#include "VelunorShellPorts/identity_port.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace VelunorShellPorts {

namespace asio = boost::asio;
using VelunorShellSupport::IdentityClient;
using VelunorShellSupport::IdentityFailure;
using VelunorShellSupport::SocialProvider;
using ClientPtr = std::shared_ptr<IdentityClient>;

namespace identity_answers {

IdentityFailure coreFailure(const VelunorShellSupport::IdentityError& error) noexcept {
  const auto* failure = std::get_if<IdentityFailure>(&error);
  return failure != nullptr ? *failure : IdentityFailure::unavailable;
}

VelunorShellSupport::SignInRoute routeOf(const VelunorCore::BrowserRoute& route) noexcept {
  const auto* social = std::get_if<VelunorCore::BrowserRoute::social>(&route.value);
  if (social == nullptr) return VelunorShellSupport::SignInRoute::hosted();
  return VelunorShellSupport::SignInRoute::through(
      social->provider == VelunorCore::BrowserProvider::google ? SocialProvider::google : SocialProvider::apple);
}

}  // namespace identity_answers

using namespace identity_answers;

IdentityPort::IdentityPort(std::shared_ptr<IdentityClient> identity, asio::any_io_executor pool, TokenRead tokenRead)
    : identity_(std::move(identity)), pool_(std::move(pool)), tokenRead_(std::move(tokenRead)) {}

void IdentityPort::accessToken(const std::shared_ptr<VelunorCore::TokenReply>& reply) {
  asio::co_spawn(pool_, accessTokenTask(identity_, tokenRead_, reply), asio::detached);
}

void IdentityPort::refreshedAccessToken(const std::shared_ptr<VelunorCore::TokenReply>& reply) {
  asio::co_spawn(pool_, refreshedAccessTokenTask(identity_, reply), asio::detached);
}

void IdentityPort::state(const std::shared_ptr<VelunorCore::IdentityStateReply>& reply) {
  asio::co_spawn(pool_, stateTask(identity_, reply), asio::detached);
}

void IdentityPort::signOut(const std::shared_ptr<VelunorCore::DoneReply>& reply) {
  asio::co_spawn(pool_, signOutTask(identity_, reply), asio::detached);
}

void IdentityPort::accountEmail(const std::shared_ptr<VelunorCore::EmailReply>& reply) {
  asio::co_spawn(pool_, accountEmailTask(identity_, reply), asio::detached);
}

void IdentityPort::signIn(const VelunorCore::BrowserRoute& route,
                          const std::shared_ptr<VelunorCore::DoneReply>& reply) {
  asio::co_spawn(pool_, signInTask(identity_, routeOf(route), reply), asio::detached);
}

void IdentityPort::startEmailCode(const std::string& address,
                                  const std::shared_ptr<VelunorCore::ChallengeReply>& reply) {
  asio::co_spawn(pool_, startEmailCodeTask(identity_, address, reply), asio::detached);
}

void IdentityPort::verifyEmailCode(const std::string& code,
                                   const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge,
                                   const std::shared_ptr<VelunorCore::DoneReply>& reply) {
  const auto* attempt = attemptOf(challenge);
  if (attempt == nullptr) {
    reply->fail(IdentityFailure::codeExpired);
    return;
  }
  asio::co_spawn(pool_, verifyEmailCodeTask(identity_, code, attempt->challenge(), reply), asio::detached);
}

void IdentityPort::resendEmailCode(const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge,
                                   const std::shared_ptr<VelunorCore::DoneReply>& reply) {
  const auto* attempt = attemptOf(challenge);
  if (attempt == nullptr) {
    reply->fail(IdentityFailure::codeExpired);
    return;
  }
  asio::co_spawn(pool_, resendEmailCodeTask(identity_, attempt->challenge(), reply), asio::detached);
}

void IdentityPort::socialProviders(const std::shared_ptr<VelunorCore::SocialReply>& reply) {
  asio::co_spawn(pool_, socialProvidersTask(identity_, reply), asio::detached);
}

}  // namespace VelunorShellPorts
