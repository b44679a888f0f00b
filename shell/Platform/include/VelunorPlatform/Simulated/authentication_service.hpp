#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Authentication/authentication.hpp"
#include "VelunorPlatform/Network/url_loading.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorPlatform::Simulated {

// The process's URL loading settings, as they were last set.
class RecordingURLLoading final : public URLLoading {
 public:
  struct Cache {
    std::uint64_t memoryCapacity = 0;
    std::uint64_t diskCapacity = 0;
    std::optional<std::string> directory;
  };
  void setSharedCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                      std::optional<std::string> directory) override;
  void setCookieAcceptPolicy(CookieAcceptPolicy policy) override;

  std::optional<Cache> cache;
  std::optional<CookieAcceptPolicy> cookies;
};

// The authentication service: its accounts, its sessions (active, pending,
// ended), the tokens it issues with their expiry, the mailbox of the e-mail
// codes it sent, its social connections, and what the test scripts: how
// the hosted page and social sign-ins end, failures of the next call of an
// operation, and operations held open until the test lets them go. Used
// from one thread at a time.
class AuthenticationService {
 public:
  // How the next hosted page or social sign-in ends.
  struct BrowserOutcome {
    enum class Kind : std::uint8_t { signIn, signUp, closedByUser, failure };
    Kind kind = Kind::closedByUser;
    std::string email;
    // A sign-in or sign-up that stops short of a session.
    bool complete = true;
    AuthenticationError error;

    static BrowserOutcome signedIn(std::string address) { return {Kind::signIn, std::move(address), true, {}}; }
    static BrowserOutcome signedUp(std::string address) { return {Kind::signUp, std::move(address), true, {}}; }
    static BrowserOutcome closed() { return {}; }
    static BrowserOutcome failing(AuthenticationError error) { return {Kind::failure, {}, true, std::move(error)}; }
  };

  static constexpr std::chrono::seconds tokenLifetime{60};

  void addAccount(const std::string& email);
  bool hasAccount(const std::string& email) const;
  void setSocialConnection(const std::string& strategy, SocialConnectionSettings settings);
  void scriptBrowser(BrowserOutcome outcome);

  // The next call of the operation (a method name of Authentication) fails
  // with the error.
  void failNext(const std::string& operation, AuthenticationError error);
  // Later calls of the operation wait until released.
  void hold(const std::string& operation);
  void release(const std::string& operation);
  std::size_t waiting(const std::string& operation) const;

  // The last code mailed to the address, and how many were.
  std::optional<std::string> lastCode(const std::string& email) const;
  std::size_t mailed(const std::string& email) const;

  void setSessionStatus(const std::string& sessionId, SessionStatus status);
  std::optional<SessionStatus> sessionStatus(const std::string& sessionId) const;
  // The service's clock, which only the test moves.
  void advance(std::chrono::seconds duration) { now_ += duration; }
  std::size_t tokensIssued() const noexcept { return tokens_; }

  // Every operation called, in order.
  const std::vector<std::string>& calls() const noexcept { return calls_; }

 private:
  friend class AuthenticationClient;

  struct Account {
    std::string id;
    std::string email;
  };
  struct Session {
    std::string userId;
    SessionStatus status = SessionStatus::active;
  };
  struct Attempt {
    std::string email;
    std::string code;
    bool signUp = false;
  };
  struct Gate;

  // Records the call, waits while it is held, then answers the failure the
  // test scripted for it, if any.
  boost::asio::awaitable<std::optional<AuthenticationError>> enter(const std::string& operation);
  std::string mail(const std::string& email);
  const Account& accountOf(const std::string& email);
  std::string openSession(const std::string& email);
  std::string next(const std::string& prefix);

  std::map<std::string, Account> accounts_;  // by e-mail
  std::map<std::string, Session> sessions_;
  std::map<std::string, Attempt> attempts_;
  std::map<std::string, std::vector<std::string>> mailbox_;
  std::map<std::string, SocialConnectionSettings> social_;
  std::vector<BrowserOutcome> browser_;
  std::map<std::string, std::vector<AuthenticationError>> failures_;
  std::map<std::string, std::shared_ptr<Gate>> held_;
  std::vector<std::string> calls_;
  std::chrono::seconds now_{0};
  std::uint64_t serial_ = 0;
  std::size_t tokens_ = 0;
};

// The client library over the simulated service. It keeps its current
// session in the keyring, under the service name of its options, so that
// clearing its items forgets the session and a new client over the same
// keyring finds it again.
class AuthenticationClient final : public Authentication {
 public:
  static constexpr std::string_view sessionAccount = "session";

  AuthenticationClient(AuthenticationService& service, VelunorShellSupport::SecretStore& secrets)
      : service_(service), secrets_(secrets) {}

  void configure(std::string_view publishableKey, const AuthenticationOptions& options) override;
  std::optional<AuthenticationSession> currentSession() override;
  std::optional<AuthenticationUser> currentUser() override;
  boost::asio::awaitable<AuthenticationResult<std::optional<std::string>>> sessionToken(
      std::optional<std::string> templateName, std::chrono::seconds expirationBuffer, bool skipCache) override;
  boost::asio::awaitable<AuthenticationResult<void>> hostedSignIn(bool ephemeralBrowserSession) override;
  boost::asio::awaitable<AuthenticationResult<OAuthOutcome>> oauthSignIn(std::string provider,
                                                                         bool ephemeralBrowserSession,
                                                                         bool transferable) override;
  boost::asio::awaitable<AuthenticationResult<SignInAttempt>> createEmailCodeSignIn(std::string address) override;
  boost::asio::awaitable<AuthenticationResult<SignInAttempt>> attemptFirstFactor(SignInAttempt signIn,
                                                                                 std::string code) override;
  boost::asio::awaitable<AuthenticationResult<SignInAttempt>> prepareFirstFactor(SignInAttempt signIn) override;
  boost::asio::awaitable<AuthenticationResult<SignUpAttempt>> createSignUp(std::string emailAddress) override;
  boost::asio::awaitable<AuthenticationResult<SignUpAttempt>> prepareEmailVerification(SignUpAttempt signUp) override;
  boost::asio::awaitable<AuthenticationResult<SignUpAttempt>> attemptEmailVerification(SignUpAttempt signUp,
                                                                                       std::string code) override;
  boost::asio::awaitable<AuthenticationResult<void>> setActive(std::string sessionId,
                                                               std::optional<std::string> organization) override;
  boost::asio::awaitable<AuthenticationResult<void>> signOut(std::optional<std::string> sessionId) override;
  boost::asio::awaitable<AuthenticationResult<void>> clearAllKeyringItems() override;
  std::optional<AuthenticationEnvironment> environment() override;
  boost::asio::awaitable<AuthenticationResult<AuthenticationEnvironment>> refreshEnvironment() override;

  // Each configuration: the key and the options.
  struct Configuration {
    std::string publishableKey;
    AuthenticationOptions options;
  };
  const std::vector<Configuration>& configurations() const noexcept { return configurations_; }
  // The browser sessions asked for: ephemeral or not, and for OAuth whether
  // a sign-in may turn into a sign-up.
  struct BrowserRequest {
    std::string provider;  // empty: the hosted page
    bool ephemeral = false;
    bool transferable = false;
    friend bool operator==(const BrowserRequest&, const BrowserRequest&) = default;
  };
  const std::vector<BrowserRequest>& browserRequests() const noexcept { return browserRequests_; }

 private:
  VelunorShellSupport::SecretQuery sessionQuery() const;
  std::optional<std::string> storedSessionId();
  void storeSessionId(const std::string& id);
  std::optional<AuthenticationError> notConfigured() const;

  AuthenticationService& service_;
  VelunorShellSupport::SecretStore& secrets_;
  std::vector<Configuration> configurations_;
  std::vector<BrowserRequest> browserRequests_;
  std::optional<AuthenticationEnvironment> environment_;
  struct CachedToken {
    std::string sessionId;
    std::string text;
    std::chrono::seconds expiresAt;
  };
  std::optional<CachedToken> token_;
};

}  // namespace VelunorPlatform::Simulated
