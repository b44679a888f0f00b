#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelunorPlatform/Authentication/social_connection_settings.hpp"

namespace VelunorPlatform {

// How an authentication call failed.
struct AuthenticationError {
  enum class Kind : std::uint8_t {
    api,                // the service's API refused; code is its error code
    urlLoading,         // the request did not get through; number is the URL error
    webAuthentication,  // the browser session ended; number is its error code
    cancelled,          // the calling task was cancelled
    other,
  };
  Kind kind = Kind::other;
  std::string code;
  std::int64_t number = 0;

  static AuthenticationError api(std::string code) { return {Kind::api, std::move(code), 0}; }
  static AuthenticationError urlLoading(std::int64_t number) { return {Kind::urlLoading, {}, number}; }
  static AuthenticationError webAuthentication(std::int64_t number) { return {Kind::webAuthentication, {}, number}; }
  static AuthenticationError cancelled() { return {Kind::cancelled, {}, 0}; }
  friend bool operator==(const AuthenticationError&, const AuthenticationError&) = default;
};

// The error code of a browser sign-in that the user closed.
inline constexpr std::int64_t webAuthenticationCanceledLogin = 1;

template <typename T>
using AuthenticationResult = std::expected<T, AuthenticationError>;

// What the client library is set up with. The defaults are the library's.
struct AuthenticationOptions {
  enum class LogLevel : std::uint8_t { debug, info, warning, error, none };
  LogLevel logLevel = LogLevel::debug;
  bool telemetryEnabled = true;
  std::string keychainService;
  std::optional<std::string> keychainAccessGroup;
  std::optional<std::string> proxyURL;
  std::optional<std::string> redirectURL;  // none: the library's default address
  std::string callbackURLScheme;
  bool watchConnectivityEnabled = true;
  bool logHandler = false;
  bool requestMiddleware = false;
  bool responseMiddleware = false;
  bool updateRequiredViewEnabled = true;
  friend bool operator==(const AuthenticationOptions&, const AuthenticationOptions&) = default;
};

enum class SessionStatus : std::uint8_t { active, pending, ended, expired, removed, revoked };

struct AuthenticationSession {
  std::string id;
  SessionStatus status = SessionStatus::active;
  friend bool operator==(const AuthenticationSession&, const AuthenticationSession&) = default;
};

struct AuthenticationUser {
  std::string id;
  std::optional<std::string> primaryEmailAddress;
};

enum class SignInStatus : std::uint8_t { needsIdentifier, needsFirstFactor, needsSecondFactor, complete };
enum class SignUpStatus : std::uint8_t { missingRequirements, abandoned, complete };

struct SignInAttempt {
  std::string id;
  SignInStatus status = SignInStatus::needsIdentifier;
  std::optional<std::string> createdSessionId;
};

struct SignUpAttempt {
  std::string id;
  SignUpStatus status = SignUpStatus::missingRequirements;
  std::optional<std::string> createdSessionId;
};

// What an OAuth sign-in became: a sign-in of a known user or, when the
// service may transfer it, a sign-up of a new one.
using OAuthOutcome = std::variant<SignInAttempt, SignUpAttempt>;

// The service's environment: its social connections keyed by strategy name.
struct AuthenticationEnvironment {
  std::map<std::string, SocialConnectionSettings> socialConnections;
};

// The authentication service's client library: its session, its sign-in
// and sign-up flows and its stored items. The current session and user
// are read where the library lives (the main thread).
class Authentication {
 public:
  virtual ~Authentication() = default;

  virtual void configure(std::string_view publishableKey, const AuthenticationOptions& options) = 0;

  virtual std::optional<AuthenticationSession> currentSession() = 0;
  virtual std::optional<AuthenticationUser> currentUser() = 0;

  // The current session's token, refreshed when it expires within the
  // buffer, or fetched afresh when the cache is skipped.
  virtual boost::asio::awaitable<AuthenticationResult<std::optional<std::string>>> sessionToken(
      std::optional<std::string> templateName, std::chrono::seconds expirationBuffer, bool skipCache) = 0;

  // The service's hosted sign-in page in a browser session, without a mode.
  virtual boost::asio::awaitable<AuthenticationResult<void>> hostedSignIn(bool ephemeralBrowserSession) = 0;
  // provider: "google" or "apple".
  virtual boost::asio::awaitable<AuthenticationResult<OAuthOutcome>> oauthSignIn(std::string provider,
                                                                                 bool ephemeralBrowserSession,
                                                                                 bool transferable) = 0;

  virtual boost::asio::awaitable<AuthenticationResult<SignInAttempt>> createEmailCodeSignIn(std::string address) = 0;
  virtual boost::asio::awaitable<AuthenticationResult<SignInAttempt>> attemptFirstFactor(SignInAttempt signIn,
                                                                                         std::string code) = 0;
  virtual boost::asio::awaitable<AuthenticationResult<SignInAttempt>> prepareFirstFactor(SignInAttempt signIn) = 0;

  virtual boost::asio::awaitable<AuthenticationResult<SignUpAttempt>> createSignUp(std::string emailAddress) = 0;
  virtual boost::asio::awaitable<AuthenticationResult<SignUpAttempt>> prepareEmailVerification(
      SignUpAttempt signUp) = 0;
  virtual boost::asio::awaitable<AuthenticationResult<SignUpAttempt>> attemptEmailVerification(SignUpAttempt signUp,
                                                                                               std::string code) = 0;

  virtual boost::asio::awaitable<AuthenticationResult<void>> setActive(std::string sessionId,
                                                                       std::optional<std::string> organization) = 0;
  // Without a session identifier every session of this client ends.
  virtual boost::asio::awaitable<AuthenticationResult<void>> signOut(std::optional<std::string> sessionId) = 0;
  virtual boost::asio::awaitable<AuthenticationResult<void>> clearAllKeyringItems() = 0;

  // The library's copy of the environment, none before the first refresh.
  virtual std::optional<AuthenticationEnvironment> environment() = 0;
  virtual boost::asio::awaitable<AuthenticationResult<AuthenticationEnvironment>> refreshEnvironment() = 0;
};

}  // namespace VelunorPlatform
