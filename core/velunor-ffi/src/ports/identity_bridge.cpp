#include "velunor/ffi/ports/identity_bridge.hpp"

#include <atomic>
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

boost::asio::awaitable<IdentityState> IdentityBridge::state() {
  return ask_provider<IdentityStateReply>([this](const auto& reply) { shell_->state(reply); }, IdentityState::signedOut);
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::sign_out() {
  return ask_provider<DoneReply>([this](const auto& reply) { shell_->sign_out(reply); },
                              std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<SocialSignIn> IdentityBridge::social() {
  return ask_provider<SocialReply>([this](const auto& reply) { shell_->social_providers(reply); }, SocialSignIn{});
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::sign_in(
    features::generated::BrowserRoute route) {
  return ask_provider<DoneReply>([this, route = std::move(route)](const auto& reply) { shell_->sign_in(route, reply); },
                              std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::expected<EmailChallenge, IdentityFailure>> IdentityBridge::start_email_code(
    std::string address) {
  auto answer = co_await ask_provider<ChallengeReply>(
      [this, &address](const auto& reply) { shell_->start_email_code(address, reply); },
      std::unexpected(IdentityFailure::cancelled));
  if (!answer) co_return std::unexpected(answer.error());
  co_return EmailChallenge(id_, std::move(*answer));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::verify_email_code(
    EmailChallenge challenge, std::string code) {
  if (challenge.bridge_ != id_ || !challenge.shell_) co_return std::unexpected(IdentityFailure::codeExpired);
  co_return co_await ask_provider<DoneReply>(
      [this, &challenge, &code](const auto& reply) { shell_->verify_email_code(code, challenge.shell_, reply); },
      std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::expected<void, IdentityFailure>> IdentityBridge::resend_email_code(
    EmailChallenge challenge) {
  if (challenge.bridge_ != id_ || !challenge.shell_) co_return std::unexpected(IdentityFailure::codeExpired);
  co_return co_await ask_provider<DoneReply>(
      [this, &challenge](const auto& reply) { shell_->resend_email_code(challenge.shell_, reply); },
      std::unexpected(IdentityFailure::cancelled));
}

boost::asio::awaitable<std::optional<std::string>> IdentityBridge::account_email() const {
  return ask_provider<EmailReply>([shell = shell_](const auto& reply) { shell->account_email(reply); }, std::nullopt);
}

}  // namespace velunor::ffi::ports
