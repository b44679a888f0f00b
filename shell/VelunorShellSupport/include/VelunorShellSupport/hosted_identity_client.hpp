#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>

#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorShellSupport {

// The shell's one identity client, over an optional authentication backend
// (none when the application has no valid key: every sign-in step then
// fails misconfigured). On top of the backend it keeps a local signed-out
// mark that wins over any session the backend still reports, shares one
// token refresh among any number of callers, runs one sign-in step at a
// time and lets only the latest e-mail code challenge be answered.
//
// Its operations take turns on a strand of the pool, one at a time; each
// wait gives the turn up, which is why the state is checked again after
// it. The backend's properties are read on the main executor. The calls
// keep what they need alive, so the client may go while they run.
class HostedIdentityClient final : public IdentityClient {
 public:
  HostedIdentityClient(boost::asio::any_io_executor main, const boost::asio::any_io_executor& pool,
                       std::shared_ptr<ClerkBackend> backend);
  ~HostedIdentityClient() override;
  HostedIdentityClient(const HostedIdentityClient&) = delete;
  HostedIdentityClient& operator=(const HostedIdentityClient&) = delete;

  boost::asio::awaitable<IdentityResult<RedactedAuthToken>> accessToken() override;
  boost::asio::awaitable<IdentityResult<RedactedAuthToken>> refreshedAccessToken() override;
  boost::asio::awaitable<IdentityState> state() override;
  boost::asio::awaitable<IdentityResult<void>> signIn(SignInRoute route) override;
  boost::asio::awaitable<IdentityResult<EmailCodeChallenge>> startEmailCode(EmailAddressInput address) override;
  boost::asio::awaitable<IdentityResult<void>> verifyEmailCode(EmailCode code, EmailCodeChallenge challenge) override;
  boost::asio::awaitable<IdentityResult<void>> resendEmailCode(EmailCodeChallenge challenge) override;
  boost::asio::awaitable<IdentityResult<void>> signOut() override;
  boost::asio::awaitable<std::optional<AccountEmail>> accountEmail() override;
  boost::asio::awaitable<std::set<SocialProvider>> socialProviders() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace VelunorShellSupport
