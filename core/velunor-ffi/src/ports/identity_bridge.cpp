#include "velunor/ffi/ports/identity_bridge.hpp"

#include <atomic>
#include <string>
#include <utility>

#include "ports/asked_reply.hpp"

namespace velunor::ffi::ports {

namespace {

std::atomic<std::uint64_t> bridges_made{0};

// The answer of a new reply, or `unanswered` when the shell let it go.
template <typename Reply, typename Ask>
boost::asio::awaitable<typename Reply::Value> ask_provider(Ask ask, typename Reply::Value unanswered) {
  auto answer = co_await asked_reply<Reply>(std::move(ask));
  if (!answer) co_return unanswered;
  co_return std::move(*answer);
}

}  // namespace

IdentityBridge::IdentityBridge(std::shared_ptr<generated::IdentityProvider> shell)
    : shell_(std::move(shell)), id_(bridges_made.fetch_add(1, std::memory_order_relaxed) + 1) {}

boost::asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> IdentityBridge::token(bool refreshed) {
  return ask_provider<TokenReply>(
      [this, refreshed](const std::shared_ptr<TokenReply>& reply) {
        if (refreshed) {
          shell_->refreshed_access_token(reply);
        } else {
          shell_->access_token(reply);
        }
      },
      std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> IdentityBridge::access_token() {
  return token(false);
}

boost::asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> IdentityBridge::refreshed_access_token() {
  return token(true);
}

boost::asio::awaitable<IdentityState> IdentityBridge::asked_state() const {
  return ask_provider<IdentityStateReply>([shell = shell_](const auto& reply) { shell->state(reply); },
                                          IdentityState::signedOut);
}

boost::asio::awaitable<IdentityState> IdentityBridge::state() { return asked_state(); }

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::sign_out() {
  return ask_provider<DoneReply>([this](const auto& reply) { shell_->sign_out(reply); },
                                 std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<SocialSignIn> IdentityBridge::offered() const {
  return ask_provider<SocialReply>([shell = shell_](const auto& reply) { shell->social_providers(reply); },
                                   SocialSignIn{});
}

boost::asio::awaitable<SocialSignIn> IdentityBridge::social() { return offered(); }

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::browser_sign_in(
    features::generated::BrowserRoute route) const {
  return ask_provider<DoneReply>(
      [shell = shell_, route = std::move(route)](const auto& reply) { shell->sign_in(route, reply); },
      std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::sign_in(
    features::generated::BrowserRoute route) {
  return browser_sign_in(std::move(route));
}

boost::asio::awaitable<std::expected<EmailChallenge, IdentityFailure>> IdentityBridge::started(
    std::string address) const {
  auto answer = co_await ask_provider<ChallengeReply>(
      [this, &address](const auto& reply) { shell_->start_email_code(address, reply); },
      std::unexpected(IdentityFailure::cancelled));
  if (!answer) co_return std::unexpected(answer.error());
  co_return EmailChallenge(id_, std::move(*answer));
}

boost::asio::awaitable<std::expected<EmailChallenge, IdentityFailure>> IdentityBridge::start_email_code(
    std::string address) {
  return started(std::move(address));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::verified(EmailChallenge challenge,
                                                                                      std::string code) const {
  if (challenge.bridge_ != id_ || !challenge.shell_) co_return std::unexpected(IdentityFailure::codeExpired);
  co_return co_await ask_provider<DoneReply>(
      [this, &challenge, &code](const auto& reply) { shell_->verify_email_code(code, challenge.shell_, reply); },
      std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::verify_email_code(EmailChallenge challenge,
                                                                                               std::string code) {
  return verified(std::move(challenge), std::move(code));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::resent(EmailChallenge challenge) const {
  if (challenge.bridge_ != id_ || !challenge.shell_) co_return std::unexpected(IdentityFailure::codeExpired);
  co_return co_await ask_provider<DoneReply>(
      [this, &challenge](const auto& reply) { shell_->resend_email_code(challenge.shell_, reply); },
      std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::resend_email_code(
    EmailChallenge challenge) {
  return resent(std::move(challenge));
}

boost::asio::awaitable<features::setup::SignInProvider::State> IdentityBridge::state() const {
  const auto state = co_await asked_state();
  co_return state == IdentityState::signedIn ? State::signedIn : State::signedOut;
}

boost::asio::awaitable<features::setup::SignInProvider::SocialOffer> IdentityBridge::social() const {
  const auto offer = co_await offered();
  co_return SocialOffer{offer.google, offer.apple};
}

boost::asio::awaitable<features::setup::SignInProvider::Done> IdentityBridge::sign_in(
    features::generated::BrowserRoute route) const {
  return browser_sign_in(std::move(route));
}

boost::asio::awaitable<std::expected<features::setup::email::EmailAttempt, IdentityFailure>>
IdentityBridge::start_email_code(std::string address) const {
  auto challenge = co_await started(std::move(address));
  if (!challenge) co_return std::unexpected(challenge.error());
  std::lock_guard lock(attempts_mutex_);
  features::setup::email::EmailAttempt attempt{"attempt-" + std::to_string(id_) + "-" + std::to_string(++attempts_)};
  latest_attempt_.emplace(attempt.handle, std::move(*challenge));
  co_return attempt;
}

EmailChallenge IdentityBridge::challenge_of(const features::setup::email::EmailAttempt& attempt) const {
  std::lock_guard lock(attempts_mutex_);
  if (!latest_attempt_ || latest_attempt_->first != attempt.handle) return {};
  return latest_attempt_->second;
}

boost::asio::awaitable<features::setup::SignInProvider::Done> IdentityBridge::verify_email_code(
    features::setup::email::EmailAttempt attempt, std::string code) const {
  return verified(challenge_of(attempt), std::move(code));
}

boost::asio::awaitable<features::setup::SignInProvider::Done> IdentityBridge::resend_email_code(
    features::setup::email::EmailAttempt attempt) const {
  return resent(challenge_of(attempt));
}

boost::asio::awaitable<std::optional<std::string>> IdentityBridge::account_email() const {
  return ask_provider<EmailReply>([shell = shell_](const auto& reply) { shell->account_email(reply); }, std::nullopt);
}

}  // namespace velunor::ffi::ports
