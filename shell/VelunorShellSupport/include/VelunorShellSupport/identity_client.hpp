#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <variant>

#include "VelunorShellSupport/cancellation_error.hpp"
#include "VelunorShellSupport/client_names.hpp"
#include "VelunorShellSupport/identity_values.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

// Why an identity operation failed: a failure of sign-in, the cancellation
// of the calling task, or (from the token operations only) credentials, when
// the service handed back a token that is no bearer token.
using IdentityError = std::variant<IdentityFailure, CancellationError, LocalFailure>;

template <typename T>
using IdentityResult = std::expected<T, IdentityError>;

// The shell's sign-in state and bearer tokens, for the rest of the shell.
// Callable from any thread.
class IdentityClient {
 public:
  virtual ~IdentityClient() = default;

  virtual boost::asio::awaitable<IdentityResult<RedactedAuthToken>> accessToken() = 0;
  virtual boost::asio::awaitable<IdentityResult<RedactedAuthToken>> refreshedAccessToken() = 0;
  virtual boost::asio::awaitable<IdentityState> state() = 0;
  virtual boost::asio::awaitable<IdentityResult<void>> signIn(SignInRoute route) = 0;
  virtual boost::asio::awaitable<IdentityResult<EmailCodeChallenge>> startEmailCode(EmailAddressInput address) = 0;
  virtual boost::asio::awaitable<IdentityResult<void>> verifyEmailCode(EmailCode code,
                                                                       EmailCodeChallenge challenge) = 0;
  virtual boost::asio::awaitable<IdentityResult<void>> resendEmailCode(EmailCodeChallenge challenge) = 0;
  virtual boost::asio::awaitable<IdentityResult<void>> signOut() = 0;
  virtual boost::asio::awaitable<std::optional<AccountEmail>> accountEmail();
  virtual boost::asio::awaitable<std::set<SocialProvider>> socialProviders();
};

template <typename T>
using ClerkResult = std::expected<T, ClerkFailureFacts>;

// The authentication backend, confined to the main thread: its properties
// are read there, and each operation moves there itself. Every operation
// but socialProviders fails only with facts.
class ClerkBackend {
 public:
  virtual ~ClerkBackend() = default;

  // The service holds an active session.
  virtual bool hasSession() = 0;
  virtual std::optional<std::string> primaryEmailAddress() = 0;

  virtual boost::asio::awaitable<ClerkResult<std::optional<SecretBytes>>> token(bool skipCache) = 0;
  virtual boost::asio::awaitable<ClerkResult<ClerkFlowStatus>> hostedSignIn() = 0;
  virtual boost::asio::awaitable<ClerkResult<ClerkFlowStatus>> socialSignIn(SocialProvider provider) = 0;
  virtual boost::asio::awaitable<ClerkResult<ClerkFlowStatus>> sendEmailCode(std::string_view address,
                                                                             Purpose purpose) = 0;
  virtual boost::asio::awaitable<ClerkResult<ClerkFlowStatus>> verifyEmailCode(std::string_view code,
                                                                               Purpose purpose) = 0;
  virtual boost::asio::awaitable<ClerkResult<void>> resendEmailCode(Purpose purpose) = 0;
  virtual boost::asio::awaitable<ClerkResult<void>> signOutRemotely() = 0;
  virtual boost::asio::awaitable<ClerkResult<void>> clearLocalState() = 0;
  virtual boost::asio::awaitable<std::set<SocialProvider>> socialProviders();
};

}  // namespace VelunorShellSupport
