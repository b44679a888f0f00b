// Sign-in over the simulated authentication service: the backend's steps
// one by one, and the identity client that the application builds from a
// key, end to end.

#include "VelunorIntegrations/auth_service_backend.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>

#include "VelunorIntegrations/clerk_identity_client.hpp"
#include "VelunorPlatform/Simulated/authentication_service.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorIntegrations::auth_service_backend_test {

namespace asio = boost::asio;
using VelunorPlatform::AuthenticationError;
using VelunorPlatform::AuthenticationOptions;
using VelunorPlatform::SessionStatus;
using VelunorPlatform::Simulated::AuthenticationClient;
using VelunorPlatform::Simulated::AuthenticationService;
using VelunorPlatform::Simulated::MemorySecretStore;
using VelunorPlatform::Simulated::RecordingURLLoading;
using VelunorShellSupport::ClerkFailureFacts;
using VelunorShellSupport::ClerkFlowStatus;
using VelunorShellSupport::EmailAddressInput;
using VelunorShellSupport::EmailCode;
using VelunorShellSupport::IdentityError;
using VelunorShellSupport::IdentityFailure;
using VelunorShellSupport::IdentityState;
using VelunorShellSupport::Purpose;
using VelunorShellSupport::SignInRoute;
using VelunorShellSupport::SocialProvider;

// "pk_test_" and the Base64 of "clerk.velunor.test$".
constexpr std::string_view validKey = "pk_test_Y2xlcmsudmVsdW5vci50ZXN0JA==";
constexpr std::string_view bundle = "com.velunor.app";

template <typename T>
asio::awaitable<void> keep(asio::awaitable<T> call, std::shared_ptr<std::optional<T>> answer) {
  answer->emplace(co_await std::move(call));
}

struct SignInService : ::testing::Test {
  // The main thread and the pool are one context, run until nothing is
  // ready, so that each step is one the test sees.
  asio::io_context context;
  AuthenticationService service;
  MemorySecretStore secrets;
  AuthenticationClient library{service, secrets};
  RecordingURLLoading urlLoading;
  ClerkIdentityClient::Platform platform{library, urlLoading, context.get_executor(), context.get_executor(),
                                         std::string(bundle)};

  void settle() {
    context.restart();
    while (context.poll() > 0) context.restart();
  }

  template <typename T>
  T run(asio::awaitable<T> call) {
    auto answer = std::make_shared<std::optional<T>>();
    asio::co_spawn(context, keep(std::move(call), answer), [](const std::exception_ptr& failure) {
      if (failure) std::rethrow_exception(failure);
    });
    settle();
    EXPECT_TRUE(answer->has_value());
    return std::move(answer->value());
  }

  std::shared_ptr<AuthServiceBackend> backend() {
    auto key = PublishableKey::from(validKey);
    EXPECT_TRUE(key.has_value());
    const auto options = AuthServiceBackend::options(std::nullopt, std::string(bundle));
    library.configure(validKey, options);
    return std::make_shared<AuthServiceBackend>(library, context.get_executor(), std::move(*key), options);
  }
};

bool noToken(const VelunorShellSupport::ClerkResult<std::optional<VelunorShellSupport::SecretBytes>>& result) {
  return result.has_value() && !result->has_value();
}

template <typename T>
ClerkFailureFacts factsOf(const VelunorShellSupport::ClerkResult<T>& result) {
  EXPECT_FALSE(result.has_value());
  return result ? ClerkFailureFacts{} : result.error();
}

TEST_F(SignInService, AWrongCodeLeavesTheSignInWaiting) {
  service.addAccount("ada@example.com");
  const auto auth = backend();
  EXPECT_EQ(run(auth->sendEmailCode("ada@example.com", Purpose::signIn)), ClerkFlowStatus::codeSent);
  const auto code = service.lastCode("ada@example.com");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(factsOf(run(auth->verifyEmailCode("000000", Purpose::signIn))),
            ClerkFailureFacts{.apiCode = "form_code_incorrect"});
  EXPECT_FALSE(auth->hasSession());
  EXPECT_EQ(run(auth->verifyEmailCode(*code, Purpose::signIn)), ClerkFlowStatus::complete);
  EXPECT_TRUE(auth->hasSession());
  EXPECT_EQ(auth->primaryEmailAddress(), "ada@example.com");
  // The completed sign-in is forgotten.
  EXPECT_EQ(factsOf(run(auth->verifyEmailCode(*code, Purpose::signIn))), ClerkFailureFacts{.attemptMissing = true});
}

TEST_F(SignInService, ASignOutForgetsTheWaitingAttempts) {
  service.addAccount("ada@example.com");
  const auto auth = backend();
  EXPECT_EQ(run(auth->sendEmailCode("new@example.com", Purpose::signUp)), ClerkFlowStatus::codeSent);
  EXPECT_TRUE(run(auth->resendEmailCode(Purpose::signUp)).has_value());
  EXPECT_EQ(service.mailed("new@example.com"), 2u);
  EXPECT_EQ(factsOf(run(auth->resendEmailCode(Purpose::signIn))), ClerkFailureFacts{.attemptMissing = true});
  EXPECT_TRUE(run(auth->signOutRemotely()).has_value());
  EXPECT_EQ(factsOf(run(auth->verifyEmailCode(*service.lastCode("new@example.com"), Purpose::signUp))),
            ClerkFailureFacts{.attemptMissing = true});
}

TEST_F(SignInService, TokensFollowTheSessionStatus) {
  service.addAccount("ada@example.com");
  const auto auth = backend();
  EXPECT_TRUE(noToken(run(auth->token(false))));
  service.scriptBrowser(AuthenticationService::BrowserOutcome::signedIn("ada@example.com"));
  ASSERT_EQ(run(auth->hostedSignIn()), ClerkFlowStatus::complete);
  const auto first = run(auth->token(false));
  const auto cached = run(auth->token(false));
  const auto fresh = run(auth->token(true));
  ASSERT_TRUE(first && *first && cached && *cached && fresh && *fresh);
  EXPECT_EQ(**first, **cached);
  EXPECT_NE(**first, **fresh);
  EXPECT_EQ(service.tokensIssued(), 2u);

  const auto session = library.currentSession();
  ASSERT_TRUE(session.has_value());
  service.setSessionStatus(session->id, SessionStatus::pending);
  EXPECT_EQ(factsOf(run(auth->token(false))), ClerkFailureFacts{.sessionPending = true});
  service.setSessionStatus(session->id, SessionStatus::ended);
  EXPECT_TRUE(noToken(run(auth->token(false))));
}

TEST_F(SignInService, LibraryFailuresBecomeFacts) {
  const auto auth = backend();
  const struct {
    const char* name;
    AuthenticationError error;
    ClerkFailureFacts facts;
  } cases[] = {
      {"api", AuthenticationError::api("too_many_requests"), {.apiCode = "too_many_requests"}},
      {"url", AuthenticationError::urlLoading(-1009), {.urlErrorCode = -1009}},
      {"window closed", AuthenticationError::webAuthentication(1), {.webAuthenticationCancelled = true}},
      {"other browser error", AuthenticationError::webAuthentication(2), {}},
      {"cancelled", AuthenticationError::cancelled(), {.taskCancelled = true}},
      {"other", AuthenticationError{}, {}},
  };
  for (const auto& row : cases) {
    service.failNext("hostedSignIn", row.error);
    EXPECT_EQ(factsOf(run(auth->hostedSignIn())), row.facts) << row.name;
  }
  // Closing the hosted page, as the service reports it.
  service.scriptBrowser(AuthenticationService::BrowserOutcome::closed());
  EXPECT_EQ(factsOf(run(auth->hostedSignIn())), ClerkFailureFacts{.webAuthenticationCancelled = true});
}

TEST_F(SignInService, SocialSignInActivatesTheSessionItCreated) {
  const auto auth = backend();
  const struct {
    const char* name;
    AuthenticationService::BrowserOutcome outcome;
    ClerkFlowStatus status;
  } cases[] = {
      {"sign-in", AuthenticationService::BrowserOutcome::signedIn("ada@example.com"), ClerkFlowStatus::complete},
      {"turned into a sign-up", AuthenticationService::BrowserOutcome::signedUp("new@example.com"),
       ClerkFlowStatus::complete},
      {"short of a session",
       {AuthenticationService::BrowserOutcome::Kind::signIn, "ada@example.com", false, {}},
       ClerkFlowStatus::needsHostedSignIn},
  };
  for (const auto& row : cases) {
    ASSERT_TRUE(run(auth->signOutRemotely()).has_value());
    service.scriptBrowser(row.outcome);
    EXPECT_EQ(run(auth->socialSignIn(SocialProvider::apple)), row.status) << row.name;
  }
  EXPECT_EQ(library.browserRequests().back(), (AuthenticationClient::BrowserRequest{"apple", true, true}));
}

TEST_F(SignInService, SocialProvidersComeFromTheEnvironment) {
  const auto auth = backend();
  service.setSocialConnection("oauth_google", {true, true});
  service.setSocialConnection("oauth_apple", {true, false});
  service.failNext("refreshEnvironment", AuthenticationError::urlLoading(-1009));
  EXPECT_TRUE(run(auth->socialProviders()).empty());
  EXPECT_EQ(run(auth->socialProviders()), std::set<SocialProvider>{SocialProvider::google});
  // The library's copy stands until it is refreshed again.
  service.setSocialConnection("oauth_apple", {true, true});
  EXPECT_EQ(run(auth->socialProviders()), std::set<SocialProvider>{SocialProvider::google});
}

TEST_F(SignInService, ClearingForgetsTheStoredSessionAndConfiguresAgain) {
  const auto auth = backend();
  service.scriptBrowser(AuthenticationService::BrowserOutcome::signedIn("ada@example.com"));
  ASSERT_EQ(run(auth->hostedSignIn()), ClerkFlowStatus::complete);
  // A restart: a new library over the same keyring finds the session.
  AuthenticationClient restarted(service, secrets);
  restarted.configure(validKey, AuthServiceBackend::options(std::nullopt, std::string(bundle)));
  EXPECT_TRUE(restarted.currentSession().has_value());

  service.failNext("clearAllKeyringItems", AuthenticationError{});
  EXPECT_EQ(factsOf(run(auth->clearLocalState())), ClerkFailureFacts{});
  EXPECT_EQ(library.configurations().size(), 1u);
  EXPECT_TRUE(run(auth->clearLocalState()).has_value());
  EXPECT_EQ(library.configurations().size(), 2u);
  EXPECT_EQ(library.configurations().back().options, library.configurations().front().options);
  EXPECT_FALSE(auth->hasSession());
  EXPECT_FALSE(restarted.currentSession().has_value());
  EXPECT_TRUE(secrets.secrets().empty());
}

TEST_F(SignInService, ARejectedKeyGivesAClientWithoutBackend) {
  for (const std::optional<std::string_view> key :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{"pk_test_"},
        std::optional<std::string_view>{"sk_test_Y2xlcmsudmVsdW5vci50ZXN0JA=="}}) {
    const auto client = ClerkIdentityClient::live(platform, key);
    const auto signedIn = run(client->signIn(SignInRoute::hosted()));
    ASSERT_FALSE(signedIn.has_value());
    EXPECT_EQ(signedIn.error(), IdentityError{IdentityFailure::misconfigured});
    EXPECT_TRUE(run(client->socialProviders()).empty());
  }
  EXPECT_TRUE(library.configurations().empty());
  EXPECT_FALSE(urlLoading.cache.has_value());
  EXPECT_FALSE(urlLoading.cookies.has_value());
  EXPECT_TRUE(service.calls().empty());
}

TEST_F(SignInService, LiveSetsUpTheProcessAndTheLibraryOnce) {
  const auto client = ClerkIdentityClient::live(platform, validKey);
  ASSERT_TRUE(urlLoading.cache.has_value());
  EXPECT_EQ(urlLoading.cache->memoryCapacity, 0u);
  EXPECT_EQ(urlLoading.cache->diskCapacity, 0u);
  EXPECT_EQ(urlLoading.cache->directory, std::nullopt);
  EXPECT_EQ(urlLoading.cookies, VelunorPlatform::CookieAcceptPolicy::never);
  ASSERT_EQ(library.configurations().size(), 1u);
  EXPECT_EQ(library.configurations()[0].publishableKey, validKey);
  AuthenticationOptions expected;
  expected.logLevel = AuthenticationOptions::LogLevel::error;
  expected.telemetryEnabled = false;
  expected.keychainService = bundle;
  expected.callbackURLScheme = bundle;
  expected.watchConnectivityEnabled = false;
  EXPECT_EQ(library.configurations()[0].options, expected);
  EXPECT_EQ(AuthServiceBackend::options("items.test", std::nullopt).keychainService, "items.test");
  EXPECT_EQ(AuthServiceBackend::options(std::nullopt, std::nullopt).keychainService, "");
  EXPECT_EQ(AuthServiceBackend::options(std::nullopt, std::nullopt).callbackURLScheme, "");
}

TEST_F(SignInService, ANewAddressSignsUpAndSignsOutAgain) {
  const auto client = ClerkIdentityClient::live(platform, validKey);
  EXPECT_EQ(run(client->state()), IdentityState::signedOut);
  const auto challenge = run(client->startEmailCode(EmailAddressInput("new@example.com")));
  ASSERT_TRUE(challenge.has_value());
  EXPECT_EQ(challenge->purpose, Purpose::signUp);
  const auto code = service.lastCode("new@example.com");
  ASSERT_TRUE(code.has_value());
  EXPECT_TRUE(run(client->verifyEmailCode(EmailCode(*code), *challenge)).has_value());
  EXPECT_EQ(run(client->state()), IdentityState::signedIn);
  EXPECT_TRUE(service.hasAccount("new@example.com"));
  const auto email = run(client->accountEmail());
  ASSERT_TRUE(email.has_value());
  EXPECT_EQ(email->withText([](std::string_view text) { return std::string(text); }), "new@example.com");
  const auto token = run(client->refreshedAccessToken());
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(token->value().starts_with("tok_"));

  service.failNext("signOut", AuthenticationError::urlLoading(-1009));
  EXPECT_TRUE(run(client->signOut()).has_value());
  EXPECT_EQ(run(client->state()), IdentityState::signedOut);
  EXPECT_TRUE(secrets.secrets().empty());
  EXPECT_EQ(library.configurations().size(), 2u);
}

TEST_F(SignInService, ConcurrentRefreshesAskTheServiceOnceAndASignOutEndsThem) {
  const auto client = ClerkIdentityClient::live(platform, validKey);
  service.scriptBrowser(AuthenticationService::BrowserOutcome::signedIn("ada@example.com"));
  ASSERT_TRUE(run(client->signIn(SignInRoute::hosted())).has_value());
  service.hold("sessionToken");
  using Answer =
      std::shared_ptr<std::optional<VelunorShellSupport::IdentityResult<VelunorShellSupport::RedactedAuthToken>>>;
  auto start = [&] {
    Answer answer = std::make_shared<Answer::element_type>();
    asio::co_spawn(context, keep(client->refreshedAccessToken(), answer), asio::detached);
    return answer;
  };
  std::vector<Answer> answers;
  for (int i = 0; i < 10; ++i) answers.push_back(start());
  settle();
  EXPECT_EQ(service.waiting("sessionToken"), 1u);
  service.release("sessionToken");
  settle();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    EXPECT_EQ(answer->value()->value(), answers.front()->value()->value());
  }
  EXPECT_EQ(service.tokensIssued(), 1u);

  service.hold("sessionToken");
  const auto waiting = start();
  settle();
  EXPECT_TRUE(run(client->signOut()).has_value());
  service.release("sessionToken");
  settle();
  ASSERT_TRUE(waiting->has_value());
  ASSERT_FALSE(waiting->value().has_value());
  EXPECT_EQ(waiting->value().error(), IdentityError{IdentityFailure::signedOut});
}

asio::awaitable<std::optional<std::string>> lastCodeOf(const AuthenticationService& service) {
  co_return service.lastCode("ada@example.com");
}

// The client as the application runs it: its turns on the background pool,
// the library on the main thread, which the test thread runs until the
// whole sign-in is done.
TEST(SignInOnTheMainQueue, RunsItsStepsOnTheirThreads) {
  VelunorPlatform::MainQueue queue;
  AuthenticationService service;
  MemorySecretStore secrets;
  AuthenticationClient library(service, secrets);
  RecordingURLLoading urlLoading;
  service.addAccount("ada@example.com");
  const auto client = ClerkIdentityClient::live({library, urlLoading, VelunorPlatform::mainExecutor(queue),
                                                 VelunorPlatform::backgroundExecutor(queue), std::string(bundle)},
                                                validKey);
  std::optional<std::string> outcome;
  auto steps = [&]() -> asio::awaitable<void> {
    const auto challenge = co_await client->startEmailCode(EmailAddressInput("ada@example.com"));
    if (!challenge) co_return;
    // The mailbox is the library's, read where the library lives.
    const auto code =
        co_await asio::co_spawn(VelunorPlatform::mainExecutor(queue), lastCodeOf(service), asio::use_awaitable);
    if (!code) co_return;
    const auto verified = co_await client->verifyEmailCode(EmailCode(*code), *challenge);
    if (!verified) co_return;
    const auto token = co_await client->accessToken();
    const auto state = co_await client->state();
    if (token && state == IdentityState::signedIn) outcome = "signed in";
  };
  asio::co_spawn(VelunorPlatform::backgroundExecutor(queue), steps(), [&](const std::exception_ptr& thrown) {
    if (thrown) outcome = "thrown";
    queue.post([&] { queue.stop(); });
  });
  queue.run();
  EXPECT_EQ(outcome, "signed in");
}

}  // namespace VelunorIntegrations::auth_service_backend_test
