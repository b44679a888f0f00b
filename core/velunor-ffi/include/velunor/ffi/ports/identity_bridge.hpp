#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/ports/account_email_source.hpp"
#include "velunor/features/setup/ports.hpp"
#include "velunor/ffi/generated/client_ports.hpp"
#include "velunor/ffi/ports/identity_replies.hpp"

namespace velunor::ffi::ports {

class IdentityBridge;

// One e-mail code attempt as the setup flow holds it: the shell's own
// challenge object, and which bridge started it. The shell object stays
// alive until the last copy of this value goes. A default value is no
// attempt of any bridge.
class EmailChallenge {
 public:
  EmailChallenge() = default;
  friend std::ostream& operator<<(std::ostream& out, const EmailChallenge&) { return out << "EmailChallenge"; }

 private:
  friend class IdentityBridge;
  EmailChallenge(std::uint64_t bridge, std::shared_ptr<generated::IdentityChallenge> shell)
      : bridge_(bridge), shell_(std::move(shell)) {}

  std::uint64_t bridge_ = 0;
  std::shared_ptr<generated::IdentityChallenge> shell_;
};

// The shell's identity provider as the core's: every operation hands the
// shell a reply object when the awaiting coroutine first runs and waits for
// its answer, with no time limit of its own. A reply the shell lets go
// unanswered gives the operation's fallback (cancelled, signedOut, no
// e-mail, no social sign-in). It is also the account screen's source of the
// signed-in account's e-mail address, and the setup flow's sign-in.
class IdentityBridge final : public client::signer::IdentityProvider,
                             public features::ports::AccountEmailSource,
                             public features::setup::SignInProvider {
 public:
  explicit IdentityBridge(std::shared_ptr<generated::IdentityProvider> shell);

  boost::asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> access_token() override;
  boost::asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> refreshed_access_token() override;
  boost::asio::awaitable<IdentityState> state() override;
  boost::asio::awaitable<std::expected<void, IdentityFailure>> sign_out() override;

  boost::asio::awaitable<SocialSignIn> social();
  boost::asio::awaitable<std::expected<void, IdentityFailure>> sign_in(features::generated::BrowserRoute route);
  boost::asio::awaitable<std::expected<EmailChallenge, IdentityFailure>> start_email_code(std::string address);
  // codeExpired, without asking the shell, for a challenge this bridge did
  // not start.
  boost::asio::awaitable<std::expected<void, IdentityFailure>> verify_email_code(EmailChallenge challenge,
                                                                                 std::string code);
  boost::asio::awaitable<std::expected<void, IdentityFailure>> resend_email_code(EmailChallenge challenge);
  boost::asio::awaitable<std::optional<std::string>> account_email() const override;
  std::string debug_form() const override { return "IdentityBridge"; }

  // The setup flow's sign-in over the same calls. The flow holds an e-mail
  // attempt as an opaque handle; the bridge keeps the shell's challenge of
  // its latest attempt under that handle, so a code checked against an
  // attempt that a newer one replaced counts as expired.
  boost::asio::awaitable<SignInProvider::State> state() const override;
  boost::asio::awaitable<SignInProvider::SocialOffer> social() const override;
  boost::asio::awaitable<SignInProvider::Done> sign_in(features::generated::BrowserRoute route) const override;
  boost::asio::awaitable<std::expected<features::setup::email::EmailAttempt, IdentityFailure>> start_email_code(
      std::string address) const override;
  boost::asio::awaitable<SignInProvider::Done> verify_email_code(features::setup::email::EmailAttempt attempt,
                                                                 std::string code) const override;
  boost::asio::awaitable<SignInProvider::Done> resend_email_code(
      features::setup::email::EmailAttempt attempt) const override;

  friend std::ostream& operator<<(std::ostream& out, const IdentityBridge&) { return out << "IdentityBridge"; }

 private:
  boost::asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> token(bool refreshed);
  boost::asio::awaitable<IdentityState> asked_state() const;
  boost::asio::awaitable<SocialSignIn> offered() const;
  boost::asio::awaitable<std::expected<void, IdentityFailure>> browser_sign_in(
      features::generated::BrowserRoute route) const;
  boost::asio::awaitable<std::expected<EmailChallenge, IdentityFailure>> started(std::string address) const;
  boost::asio::awaitable<std::expected<void, IdentityFailure>> verified(EmailChallenge challenge,
                                                                        std::string code) const;
  boost::asio::awaitable<std::expected<void, IdentityFailure>> resent(EmailChallenge challenge) const;
  // The challenge kept under the attempt's handle; none when it is not the
  // latest attempt.
  EmailChallenge challenge_of(const features::setup::email::EmailAttempt& attempt) const;

  std::shared_ptr<generated::IdentityProvider> shell_;
  // Tells this bridge's challenges from any other's, also from those of a
  // bridge long gone (an address could be reused).
  std::uint64_t id_;

  mutable std::mutex attempts_mutex_;
  mutable std::uint64_t attempts_ = 0;
  mutable std::optional<std::pair<std::string, EmailChallenge>> latest_attempt_;
};

}  // namespace velunor::ffi::ports
