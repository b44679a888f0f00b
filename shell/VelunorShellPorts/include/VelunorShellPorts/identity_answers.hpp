#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorShellSupport/identity_client.hpp"

// What the identity port's tasks do, over any reply with the core's reply
// methods: each calls the identity client once and answers once.
namespace VelunorShellPorts::identity_answers {

using ClientPtr = std::shared_ptr<VelunorShellSupport::IdentityClient>;
using VelunorShellSupport::IdentityFailure;
using VelunorShellSupport::SocialProvider;

// Told after every plain token read, from the task and before the reply:
// how long the read took and what it failed with, if it did.
using TokenRead = std::function<void(std::chrono::nanoseconds elapsed, std::optional<IdentityFailure>)>;

// The failure the core receives: the identity failure itself; any other
// error (a cancellation, a malformed token) is unavailable.
IdentityFailure coreFailure(const VelunorShellSupport::IdentityError& error) noexcept;

// An e-mail code challenge while the core holds it; it only hands it back.
class EmailAttempt final : public VelunorCore::IdentityChallenge {
 public:
  explicit EmailAttempt(VelunorShellSupport::EmailCodeChallenge challenge) noexcept : challenge_(challenge) {}
  const VelunorShellSupport::EmailCodeChallenge& challenge() const noexcept { return challenge_; }

 private:
  const VelunorShellSupport::EmailCodeChallenge challenge_;
};

// The attempt this shell made, else null.
inline const EmailAttempt* attemptOf(const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge) noexcept {
  return dynamic_cast<const EmailAttempt*>(challenge.get());
}

VelunorShellSupport::SignInRoute routeOf(const VelunorCore::BrowserRoute& route) noexcept;

inline std::string textOf(const VelunorShellSupport::RedactedAuthToken& token) { return std::string(token.value()); }

template <typename Reply>
void answerDone(const std::shared_ptr<Reply>& reply, const VelunorShellSupport::IdentityResult<void>& result) {
  if (result) {
    reply->finish();
  } else {
    reply->fail(coreFailure(result.error()));
  }
}

template <typename Reply>
boost::asio::awaitable<void> accessTokenTask(ClientPtr identity, TokenRead tokenRead, std::shared_ptr<Reply> reply) {
  const auto started = std::chrono::steady_clock::now();
  const auto token = co_await identity->accessToken();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The observer hears the very failure the core is about to get.
  std::optional<IdentityFailure> failure;
  if (!token) failure = coreFailure(token.error());
  if (tokenRead) tokenRead(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), failure);
  if (failure) {
    reply->fail(*failure);
  } else {
    reply->finish(textOf(*token));
  }
}

template <typename Reply>
boost::asio::awaitable<void> refreshedAccessTokenTask(ClientPtr identity, std::shared_ptr<Reply> reply) {
  const auto token = co_await identity->refreshedAccessToken();
  if (token) {
    reply->finish(textOf(*token));
  } else {
    reply->fail(coreFailure(token.error()));
  }
}

template <typename Reply>
boost::asio::awaitable<void> stateTask(ClientPtr identity, std::shared_ptr<Reply> reply) {
  const auto state = co_await identity->state();
  reply->finish(state);
}

template <typename Reply>
boost::asio::awaitable<void> signOutTask(ClientPtr identity, std::shared_ptr<Reply> reply) {
  const auto done = co_await identity->signOut();
  answerDone(reply, done);
}

template <typename Reply>
boost::asio::awaitable<void> accountEmailTask(ClientPtr identity, std::shared_ptr<Reply> reply) {
  const auto email = co_await identity->accountEmail();
  if (!email) {
    reply->finish(std::nullopt);
  } else {
    reply->finish(email->withText([](std::string_view text) { return std::optional<std::string>(text); }));
  }
}

template <typename Reply>
boost::asio::awaitable<void> signInTask(ClientPtr identity, VelunorShellSupport::SignInRoute route,
                                        std::shared_ptr<Reply> reply) {
  const auto done = co_await identity->signIn(route);
  answerDone(reply, done);
}

template <typename Reply>
boost::asio::awaitable<void> startEmailCodeTask(ClientPtr identity, std::string address, std::shared_ptr<Reply> reply) {
  const auto challenge = co_await identity->startEmailCode(VelunorShellSupport::EmailAddressInput(address));
  if (challenge) {
    reply->finish(std::static_pointer_cast<VelunorCore::IdentityChallenge>(std::make_shared<EmailAttempt>(*challenge)));
  } else {
    reply->fail(coreFailure(challenge.error()));
  }
}

template <typename Reply>
boost::asio::awaitable<void> verifyEmailCodeTask(ClientPtr identity, std::string code,
                                                 VelunorShellSupport::EmailCodeChallenge challenge,
                                                 std::shared_ptr<Reply> reply) {
  const auto done = co_await identity->verifyEmailCode(VelunorShellSupport::EmailCode(code), challenge);
  answerDone(reply, done);
}

template <typename Reply>
boost::asio::awaitable<void> resendEmailCodeTask(ClientPtr identity, VelunorShellSupport::EmailCodeChallenge challenge,
                                                 std::shared_ptr<Reply> reply) {
  const auto done = co_await identity->resendEmailCode(challenge);
  answerDone(reply, done);
}

template <typename Reply>
boost::asio::awaitable<void> socialProvidersTask(ClientPtr identity, std::shared_ptr<Reply> reply) {
  const auto providers = co_await identity->socialProviders();
  reply->finish(providers.contains(SocialProvider::google), providers.contains(SocialProvider::apple));
}

}  // namespace VelunorShellPorts::identity_answers
