#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Authentication/authentication.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorPlatform::Linux {

class HttpsExchange;

// Sign-in against the embedded service's local sign-in: an e-mail code,
// then an access token that is refreshed with the refresh token that came
// with it. The session (the user, the address and both tokens) is kept in
// the person's secret store under the service name of the options, as one
// secret, so that a client made after a restart finds it again and clearing
// the items forgets it. Only the write of a session that the user's own
// sign-in made may have the store wait for the user (a locked keyring's
// unlock dialog), on a thread of its own; every other call of the store
// (the reads, a refresh's write, which a dictation may wait for) answers at
// once, and a read refused by a locked or absent store is tried again at
// the next call, not taken for "signed out".
//
// The service opens no browser: the hosted page, OAuth and sign-up answer a
// failure of kind `other`, and its environment has no social connections.
// Requests go to the origin over HTTPS on a thread of their own, trusting
// only the service's authority when the origin names this computer; each
// is cut off after the time limit. Every call is made, and every
// awaitable resumes, on the caller's executor: the main thread's.
class ServiceAuthentication final : public Authentication {
 public:
  static constexpr std::string_view sessionAccount = "session";
  static constexpr std::chrono::milliseconds requestTimeLimit{20'000};

  ServiceAuthentication(VelunorShellSupport::SecretStore& secrets, HostClock& clock, std::string origin,
                        std::optional<std::string> authorityPem,
                        std::chrono::milliseconds timeLimit = requestTimeLimit);
  ~ServiceAuthentication() override;
  ServiceAuthentication(const ServiceAuthentication&) = delete;
  ServiceAuthentication& operator=(const ServiceAuthentication&) = delete;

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

 private:
  struct Session;
  struct Refresh;
  struct Prompts;

  VelunorShellSupport::SecretQuery sessionQuery() const;
  Session* session();
  void keep(Session session);
  boost::asio::awaitable<void> keepSignedIn(Session session);
  void forget();
  boost::asio::awaitable<AuthenticationResult<std::optional<std::string>>> refreshed();
  boost::asio::awaitable<AuthenticationResult<SignInAttempt>> sendCode(std::string address);

  VelunorShellSupport::SecretStore& secrets_;
  HostClock& clock_;
  std::unique_ptr<HttpsExchange> exchange_;
  std::optional<std::string> keychainService_;  // none until configured
  // The session as the store holds it, read once after each
  // configuration.
  bool loaded_ = false;
  std::unique_ptr<Session> session_;
  // The address of each attempt waiting for its code.
  std::map<std::string, std::string> attempts_;
  std::shared_ptr<Refresh> refresh_;
  std::optional<AuthenticationEnvironment> environment_;
  std::unique_ptr<Prompts> prompts_;
};

}  // namespace VelunorPlatform::Linux
