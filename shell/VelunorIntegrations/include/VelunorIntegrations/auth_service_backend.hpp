#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <optional>
#include <string>

#include "VelunorIntegrations/publishable_key.hpp"
#include "VelunorPlatform/Authentication/authentication.hpp"
#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorIntegrations {

// The identity client's backend over the authentication service's client
// library. Every operation moves to the main executor and runs there to
// its end, so the waiting sign-in and sign-up are only touched there; every
// failure of the library becomes failure facts.
class AuthServiceBackend final : public VelunorShellSupport::ClerkBackend {
 public:
  AuthServiceBackend(VelunorPlatform::Authentication& library, boost::asio::any_io_executor main, PublishableKey key,
                     VelunorPlatform::AuthenticationOptions options);

  // The library's options: errors-only logging, no telemetry, its items
  // under the keychain service (else the bundle identifier, else empty),
  // the bundle identifier as the callback scheme, the rest off or default.
  static VelunorPlatform::AuthenticationOptions options(const std::optional<std::string>& keychainService,
                                                        const std::optional<std::string>& bundleIdentifier);

  bool hasSession() override;
  std::optional<std::string> primaryEmailAddress() override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<std::optional<VelunorShellSupport::SecretBytes>>> token(
      bool skipCache) override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<VelunorShellSupport::ClerkFlowStatus>> hostedSignIn()
      override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<VelunorShellSupport::ClerkFlowStatus>> socialSignIn(
      VelunorShellSupport::SocialProvider provider) override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<VelunorShellSupport::ClerkFlowStatus>> sendEmailCode(
      std::string_view address, VelunorShellSupport::Purpose purpose) override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<VelunorShellSupport::ClerkFlowStatus>> verifyEmailCode(
      std::string_view code, VelunorShellSupport::Purpose purpose) override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<void>> resendEmailCode(
      VelunorShellSupport::Purpose purpose) override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<void>> signOutRemotely() override;
  boost::asio::awaitable<VelunorShellSupport::ClerkResult<void>> clearLocalState() override;
  boost::asio::awaitable<std::set<VelunorShellSupport::SocialProvider>> socialProviders() override;

  const PublishableKey& key() const noexcept { return key_; }

 private:
  template <typename T>
  using Result = VelunorShellSupport::ClerkResult<T>;
  using Status = VelunorShellSupport::ClerkFlowStatus;

  boost::asio::awaitable<Result<std::optional<VelunorShellSupport::SecretBytes>>> tokenHere(bool skipCache);
  boost::asio::awaitable<Result<Status>> hostedSignInHere();
  boost::asio::awaitable<Result<Status>> socialSignInHere(VelunorShellSupport::SocialProvider provider);
  boost::asio::awaitable<Result<Status>> sendEmailCodeHere(std::string address, VelunorShellSupport::Purpose purpose);
  boost::asio::awaitable<Result<Status>> verifyEmailCodeHere(std::string code, VelunorShellSupport::Purpose purpose);
  boost::asio::awaitable<Result<void>> resendEmailCodeHere(VelunorShellSupport::Purpose purpose);
  boost::asio::awaitable<Result<void>> signOutRemotelyHere();
  boost::asio::awaitable<Result<void>> clearLocalStateHere();
  boost::asio::awaitable<std::set<VelunorShellSupport::SocialProvider>> socialProvidersHere();

  Status activeStatus();
  boost::asio::awaitable<Result<Status>> activate(std::optional<std::string> sessionId);
  void forgetAttempts() noexcept;

  VelunorPlatform::Authentication& library_;
  boost::asio::any_io_executor main_;
  PublishableKey key_;
  VelunorPlatform::AuthenticationOptions options_;
  std::optional<VelunorPlatform::SignInAttempt> waitingSignIn_;
  std::optional<VelunorPlatform::SignUpAttempt> waitingSignUp_;
};

// The failure facts of a library failure; a cancelled task is only that.
VelunorShellSupport::ClerkFailureFacts failureFacts(const VelunorPlatform::AuthenticationError& error,
                                                    bool taskCancelled);

}  // namespace VelunorIntegrations
