#include "VelunorIntegrations/auth_service_backend.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace VelunorIntegrations {

namespace asio = boost::asio;
using VelunorPlatform::AuthenticationError;
using VelunorPlatform::SessionStatus;
using VelunorShellSupport::ClerkFailureFacts;
using VelunorShellSupport::ClerkFlowStatus;
using VelunorShellSupport::Purpose;
using VelunorShellSupport::SecretBytes;
using VelunorShellSupport::SocialProvider;

namespace {

// Tokens are refreshed when they expire within this.
constexpr std::chrono::seconds tokenExpirationBuffer{10};

asio::awaitable<bool> cancelledNow() {
  const auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

}  // namespace

ClerkFailureFacts failureFacts(const AuthenticationError& error, bool taskCancelled) {
  using Kind = AuthenticationError::Kind;
  if (taskCancelled || error.kind == Kind::cancelled) return {.taskCancelled = true};
  switch (error.kind) {
    case Kind::api:
      return {.apiCode = error.code};
    case Kind::urlLoading:
      return {.urlErrorCode = error.number};
    case Kind::webAuthentication:
      if (error.number == VelunorPlatform::webAuthenticationCanceledLogin) return {.webAuthenticationCancelled = true};
      return {};
    case Kind::cancelled:
    case Kind::other:
      break;
  }
  return {};
}

namespace {

// The facts of the library's failure, looking at whether the calling task
// was cancelled meanwhile.
asio::awaitable<ClerkFailureFacts> factsOf(const AuthenticationError& error) {
  const bool cancelled = co_await cancelledNow();
  co_return failureFacts(error, cancelled);
}

}  // namespace

AuthServiceBackend::AuthServiceBackend(VelunorPlatform::Authentication& library, asio::any_io_executor main,
                                       PublishableKey key, VelunorPlatform::AuthenticationOptions options)
    : library_(library), main_(std::move(main)), key_(std::move(key)), options_(std::move(options)) {}

VelunorPlatform::AuthenticationOptions AuthServiceBackend::options(const std::optional<std::string>& keychainService,
                                                                   const std::optional<std::string>& bundleIdentifier) {
  VelunorPlatform::AuthenticationOptions options;
  options.logLevel = VelunorPlatform::AuthenticationOptions::LogLevel::error;
  options.telemetryEnabled = false;
  options.keychainService = keychainService.value_or(bundleIdentifier.value_or(std::string()));
  options.keychainAccessGroup = std::nullopt;
  options.proxyURL = std::nullopt;
  options.redirectURL = std::nullopt;
  options.callbackURLScheme = bundleIdentifier.value_or(std::string());
  options.watchConnectivityEnabled = false;
  options.logHandler = false;
  options.requestMiddleware = false;
  options.responseMiddleware = false;
  options.updateRequiredViewEnabled = true;
  return options;
}

bool AuthServiceBackend::hasSession() {
  const auto session = library_.currentSession();
  return session && session->status == SessionStatus::active;
}

std::optional<std::string> AuthServiceBackend::primaryEmailAddress() {
  if (!hasSession()) return std::nullopt;
  const auto user = library_.currentUser();
  if (!user) return std::nullopt;
  return user->primaryEmailAddress;
}

void AuthServiceBackend::forgetAttempts() noexcept {
  waitingSignIn_.reset();
  waitingSignUp_.reset();
}

AuthServiceBackend::Status AuthServiceBackend::activeStatus() {
  return hasSession() ? ClerkFlowStatus::complete : ClerkFlowStatus::needsHostedSignIn;
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::activate(
    std::optional<std::string> sessionId) {
  if (!sessionId) co_return ClerkFlowStatus::needsHostedSignIn;
  const auto current = library_.currentSession();
  if (current && current->id == *sessionId) co_return activeStatus();
  const auto activated = co_await library_.setActive(*sessionId, std::nullopt);
  if (!activated) {
    const auto facts = co_await factsOf(activated.error());
    co_return std::unexpected(facts);
  }
  co_return activeStatus();
}

// -- on the main executor -------------------------------------------------------

asio::awaitable<AuthServiceBackend::Result<std::optional<SecretBytes>>> AuthServiceBackend::tokenHere(bool skipCache) {
  const auto session = library_.currentSession();
  if (!session) co_return std::optional<SecretBytes>{};
  if (session->status == SessionStatus::pending) co_return std::unexpected(ClerkFailureFacts{.sessionPending = true});
  if (session->status != SessionStatus::active) co_return std::optional<SecretBytes>{};
  const auto token = co_await library_.sessionToken(std::nullopt, tokenExpirationBuffer, skipCache);
  if (!token) {
    const auto facts = co_await factsOf(token.error());
    co_return std::unexpected(facts);
  }
  if (!*token) co_return std::optional<SecretBytes>{};
  const auto& text = **token;
  co_return std::optional<SecretBytes>(SecretBytes({text.begin(), text.end()}));
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::hostedSignInHere() {
  const auto done = co_await library_.hostedSignIn(true);
  if (!done) {
    const auto facts = co_await factsOf(done.error());
    co_return std::unexpected(facts);
  }
  co_return activeStatus();
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::socialSignInHere(
    SocialProvider provider) {
  const auto outcome = co_await library_.oauthSignIn(std::string(VelunorShellSupport::rawValue(provider)), true, true);
  if (!outcome) {
    const auto facts = co_await factsOf(outcome.error());
    co_return std::unexpected(facts);
  }
  std::optional<std::string> created;
  bool complete = false;
  if (const auto* signIn = std::get_if<VelunorPlatform::SignInAttempt>(&*outcome)) {
    complete = signIn->status == VelunorPlatform::SignInStatus::complete;
    created = signIn->createdSessionId;
  } else if (const auto* signUp = std::get_if<VelunorPlatform::SignUpAttempt>(&*outcome)) {
    complete = signUp->status == VelunorPlatform::SignUpStatus::complete;
    created = signUp->createdSessionId;
  }
  if (!complete) co_return ClerkFlowStatus::needsHostedSignIn;
  co_return co_await activate(created);
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::sendEmailCodeHere(
    std::string address, Purpose purpose) {
  forgetAttempts();
  if (purpose == Purpose::signIn) {
    const auto signIn = co_await library_.createEmailCodeSignIn(address);
    if (!signIn) {
      const auto facts = co_await factsOf(signIn.error());
      co_return std::unexpected(facts);
    }
    if (signIn->status != VelunorPlatform::SignInStatus::needsFirstFactor) co_return ClerkFlowStatus::needsHostedSignIn;
    waitingSignIn_ = *signIn;
    co_return ClerkFlowStatus::codeSent;
  }
  const auto created = co_await library_.createSignUp(address);
  if (!created) {
    const auto facts = co_await factsOf(created.error());
    co_return std::unexpected(facts);
  }
  const auto prepared = co_await library_.prepareEmailVerification(*created);
  if (!prepared) {
    const auto facts = co_await factsOf(prepared.error());
    co_return std::unexpected(facts);
  }
  if (prepared->status != VelunorPlatform::SignUpStatus::missingRequirements) {
    co_return ClerkFlowStatus::needsHostedSignIn;
  }
  waitingSignUp_ = *prepared;
  co_return ClerkFlowStatus::codeSent;
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::verifyEmailCodeHere(
    std::string code, Purpose purpose) {
  if (purpose == Purpose::signIn) {
    if (!waitingSignIn_) co_return std::unexpected(ClerkFailureFacts{.attemptMissing = true});
    const auto signIn = co_await library_.attemptFirstFactor(*waitingSignIn_, code);
    if (!signIn) {
      const auto facts = co_await factsOf(signIn.error());
      co_return std::unexpected(facts);
    }
    waitingSignIn_ = *signIn;
    if (signIn->status != VelunorPlatform::SignInStatus::complete) co_return ClerkFlowStatus::needsHostedSignIn;
    waitingSignIn_.reset();
    co_return co_await activate(signIn->createdSessionId);
  }
  if (!waitingSignUp_) co_return std::unexpected(ClerkFailureFacts{.attemptMissing = true});
  const auto signUp = co_await library_.attemptEmailVerification(*waitingSignUp_, code);
  if (!signUp) {
    const auto facts = co_await factsOf(signUp.error());
    co_return std::unexpected(facts);
  }
  waitingSignUp_ = *signUp;
  if (signUp->status != VelunorPlatform::SignUpStatus::complete) co_return ClerkFlowStatus::needsHostedSignIn;
  waitingSignUp_.reset();
  co_return co_await activate(signUp->createdSessionId);
}

asio::awaitable<AuthServiceBackend::Result<void>> AuthServiceBackend::resendEmailCodeHere(Purpose purpose) {
  if (purpose == Purpose::signIn) {
    if (!waitingSignIn_) co_return std::unexpected(ClerkFailureFacts{.attemptMissing = true});
    const auto signIn = co_await library_.prepareFirstFactor(*waitingSignIn_);
    if (!signIn) {
      const auto facts = co_await factsOf(signIn.error());
      co_return std::unexpected(facts);
    }
    waitingSignIn_ = *signIn;
    co_return Result<void>{};
  }
  if (!waitingSignUp_) co_return std::unexpected(ClerkFailureFacts{.attemptMissing = true});
  const auto signUp = co_await library_.prepareEmailVerification(*waitingSignUp_);
  if (!signUp) {
    const auto facts = co_await factsOf(signUp.error());
    co_return std::unexpected(facts);
  }
  waitingSignUp_ = *signUp;
  co_return Result<void>{};
}

asio::awaitable<AuthServiceBackend::Result<void>> AuthServiceBackend::signOutRemotelyHere() {
  forgetAttempts();
  const auto done = co_await library_.signOut(std::nullopt);
  if (!done) {
    const auto facts = co_await factsOf(done.error());
    co_return std::unexpected(facts);
  }
  co_return Result<void>{};
}

asio::awaitable<AuthServiceBackend::Result<void>> AuthServiceBackend::clearLocalStateHere() {
  forgetAttempts();
  const auto cleared = co_await library_.clearAllKeyringItems();
  if (!cleared) {
    const auto facts = co_await factsOf(cleared.error());
    co_return std::unexpected(facts);
  }
  library_.configure(key_.text(), options_);
  co_return Result<void>{};
}

asio::awaitable<std::set<SocialProvider>> AuthServiceBackend::socialProvidersHere() {
  auto environment = library_.environment();
  if (!environment) {
    auto refreshed = co_await library_.refreshEnvironment();
    if (!refreshed) co_return std::set<SocialProvider>{};
    environment = std::move(*refreshed);
  }
  co_return VelunorShellSupport::enabledSocialProviders(environment->socialConnections);
}

// -- the hops ---------------------------------------------------------------------

asio::awaitable<AuthServiceBackend::Result<std::optional<SecretBytes>>> AuthServiceBackend::token(bool skipCache) {
  return asio::co_spawn(main_, tokenHere(skipCache), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::hostedSignIn() {
  return asio::co_spawn(main_, hostedSignInHere(), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::socialSignIn(
    SocialProvider provider) {
  return asio::co_spawn(main_, socialSignInHere(provider), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::sendEmailCode(
    std::string_view address, Purpose purpose) {
  return asio::co_spawn(main_, sendEmailCodeHere(std::string(address), purpose), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<AuthServiceBackend::Status>> AuthServiceBackend::verifyEmailCode(
    std::string_view code, Purpose purpose) {
  return asio::co_spawn(main_, verifyEmailCodeHere(std::string(code), purpose), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<void>> AuthServiceBackend::resendEmailCode(Purpose purpose) {
  return asio::co_spawn(main_, resendEmailCodeHere(purpose), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<void>> AuthServiceBackend::signOutRemotely() {
  return asio::co_spawn(main_, signOutRemotelyHere(), asio::use_awaitable);
}

asio::awaitable<AuthServiceBackend::Result<void>> AuthServiceBackend::clearLocalState() {
  return asio::co_spawn(main_, clearLocalStateHere(), asio::use_awaitable);
}

asio::awaitable<std::set<SocialProvider>> AuthServiceBackend::socialProviders() {
  return asio::co_spawn(main_, socialProvidersHere(), asio::use_awaitable);
}

}  // namespace VelunorIntegrations
