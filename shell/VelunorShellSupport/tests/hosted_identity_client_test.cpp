#include "VelunorShellSupport/hosted_identity_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace VelunorShellSupport::hosted_identity_client_test {

namespace asio = boost::asio;

SecretBytes secret(std::string_view text) { return SecretBytes({text.begin(), text.end()}); }

// A backend whose answers the test scripts, each operation held open while
// the test holds it, every call written down.
class ScriptedBackend final : public ClerkBackend {
 public:
  explicit ScriptedBackend(asio::io_context& context) : context_(context) {}

  bool session = false;
  std::optional<std::string> email;
  ClerkResult<std::optional<SecretBytes>> tokenAnswer = std::optional<SecretBytes>(secret("t0ken"));
  std::deque<ClerkResult<ClerkFlowStatus>> flows;  // each flow takes the first; complete when empty
  ClerkResult<void> remoteSignOut{};
  ClerkResult<void> clearing{};
  std::set<SocialProvider> providers{SocialProvider::apple};

  std::vector<std::string> calls;
  std::vector<bool> tokenSkips;
  std::vector<std::pair<std::string, Purpose>> sends;
  std::vector<std::string> codes;

  // Holds every later call of the operation until released.
  void hold(const std::string& operation) { held_[operation]; }
  void release(const std::string& operation) {
    auto gate = held_.extract(operation);
    for (auto& timer : gate.mapped()) timer->cancel();
  }
  std::size_t waiting(const std::string& operation) const {
    const auto gate = held_.find(operation);
    return gate == held_.end() ? 0 : gate->second.size();
  }

  bool hasSession() override {
    calls.push_back("hasSession");
    return session;
  }
  std::optional<std::string> primaryEmailAddress() override { return email; }

  asio::awaitable<ClerkResult<std::optional<SecretBytes>>> token(bool skipCache) override {
    calls.push_back("token");
    tokenSkips.push_back(skipCache);
    co_await gate("token");
    co_return tokenAnswer;
  }
  asio::awaitable<ClerkResult<ClerkFlowStatus>> hostedSignIn() override { return flow("hostedSignIn"); }
  asio::awaitable<ClerkResult<ClerkFlowStatus>> socialSignIn(SocialProvider provider) override {
    return flow(std::string("socialSignIn ") + std::string(rawValue(provider)));
  }
  asio::awaitable<ClerkResult<ClerkFlowStatus>> sendEmailCode(std::string_view address, Purpose purpose) override {
    sends.emplace_back(std::string(address), purpose);
    return flow("sendEmailCode");
  }
  asio::awaitable<ClerkResult<ClerkFlowStatus>> verifyEmailCode(std::string_view code, Purpose) override {
    codes.emplace_back(code);
    return flow("verifyEmailCode");
  }
  asio::awaitable<ClerkResult<void>> resendEmailCode(Purpose) override {
    calls.push_back("resendEmailCode");
    co_return ClerkResult<void>{};
  }
  asio::awaitable<ClerkResult<void>> signOutRemotely() override {
    calls.push_back("signOutRemotely");
    co_await gate("signOutRemotely");
    co_return remoteSignOut;
  }
  asio::awaitable<ClerkResult<void>> clearLocalState() override {
    calls.push_back("clearLocalState");
    co_return clearing;
  }
  asio::awaitable<std::set<SocialProvider>> socialProviders() override { co_return providers; }

 private:
  asio::awaitable<void> gate(const std::string& operation) {
    const auto gate = held_.find(operation);
    if (gate == held_.end()) co_return;
    auto timer = std::make_shared<asio::steady_timer>(context_, asio::steady_timer::time_point::max());
    gate->second.push_back(timer);
    co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
  }
  asio::awaitable<ClerkResult<ClerkFlowStatus>> flow(std::string operation) {
    calls.push_back(operation);
    co_await gate(operation);
    if (flows.empty()) co_return ClerkFlowStatus::complete;
    auto answer = flows.front();
    flows.pop_front();
    co_return answer;
  }

  asio::io_context& context_;
  std::map<std::string, std::vector<std::shared_ptr<asio::steady_timer>>> held_;
};

// The answer of a call, once it came.
template <typename T>
using Answer = std::shared_ptr<std::optional<T>>;

template <typename T>
asio::awaitable<void> keep(asio::awaitable<T> call, Answer<T> answer) {
  answer->emplace(co_await std::move(call));
}

void rethrow(const std::exception_ptr& failure) {
  if (failure) std::rethrow_exception(failure);
}

class HostedIdentityClientTest : public ::testing::Test {
 protected:
  // The main thread and the pool are one context that the test runs until
  // nothing is ready, so that every step is one the test observes.
  asio::io_context context;
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(context);
  HostedIdentityClient client{context.get_executor(), context.get_executor(), backend};

  void settle() {
    context.restart();
    while (context.poll() > 0) context.restart();
  }

  template <typename T>
  Answer<T> start(asio::awaitable<T> call, asio::cancellation_slot slot = {}) {
    auto answer = std::make_shared<std::optional<T>>();
    asio::co_spawn(context, keep(std::move(call), answer), asio::bind_cancellation_slot(slot, rethrow));
    return answer;
  }

  template <typename T>
  T run(asio::awaitable<T> call) {
    auto answer = start(std::move(call));
    settle();
    EXPECT_TRUE(answer->has_value());
    return std::move(**answer);
  }

  void signedIn() { backend->session = true; }
};

template <typename T>
IdentityError errorOf(const IdentityResult<T>& result) {
  EXPECT_FALSE(result.has_value());
  return result ? IdentityError{IdentityFailure::rejected} : result.error();
}

const IdentityError signedOut{IdentityFailure::signedOut};

TEST_F(HostedIdentityClientTest, TenRefreshesShareOneBackendCallAndALaterOneMakesItsOwn) {
  signedIn();
  backend->hold("token");
  std::vector<Answer<IdentityResult<RedactedAuthToken>>> answers;
  for (int i = 0; i < 10; ++i) answers.push_back(start(client.refreshedAccessToken()));
  settle();
  EXPECT_EQ(backend->tokenSkips, std::vector<bool>{true});
  backend->release("token");
  settle();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    EXPECT_EQ(answer->value()->value(), "t0ken");
  }
  EXPECT_TRUE(run(client.refreshedAccessToken()).has_value());
  EXPECT_EQ(backend->tokenSkips, (std::vector<bool>{true, true}));
}

TEST_F(HostedIdentityClientTest, ACancelledRefreshWaiterFailsAloneAndTheRefreshGoesOn) {
  signedIn();
  backend->hold("token");
  asio::cancellation_signal cancel;
  const auto first = start(client.refreshedAccessToken());
  const auto cancelled = start(client.refreshedAccessToken(), cancel.slot());
  const auto last = start(client.refreshedAccessToken());
  settle();
  cancel.emit(asio::cancellation_type::terminal);
  settle();
  ASSERT_TRUE(cancelled->has_value());
  EXPECT_EQ(errorOf(**cancelled), IdentityError{CancellationError{}});
  EXPECT_FALSE(first->has_value());
  backend->release("token");
  settle();
  ASSERT_TRUE(first->has_value() && last->has_value());
  EXPECT_TRUE(first->value().has_value());
  EXPECT_TRUE(last->value().has_value());
  EXPECT_EQ(backend->tokenSkips.size(), 1u);
}

TEST_F(HostedIdentityClientTest, SignOutDuringARefreshEndsEveryWaiterSignedOut) {
  signedIn();
  backend->hold("token");
  const auto first = start(client.refreshedAccessToken());
  const auto second = start(client.refreshedAccessToken());
  settle();
  EXPECT_TRUE(run(client.signOut()).has_value());
  backend->release("token");
  settle();
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ(errorOf(**first), signedOut);
  EXPECT_EQ(errorOf(**second), signedOut);
  EXPECT_EQ(errorOf(run(client.refreshedAccessToken())), signedOut);
  EXPECT_EQ(errorOf(run(client.accessToken())), signedOut);
  EXPECT_EQ(backend->tokenSkips.size(), 1u);
  EXPECT_EQ(run(client.state()), IdentityState::signedOut);
}

TEST_F(HostedIdentityClientTest, TokenAnswersThatAreNoUsableToken) {
  signedIn();
  const struct {
    const char* name;
    ClerkResult<std::optional<SecretBytes>> answer;
    IdentityError error;
  } cases[] = {
      {"space", std::optional(secret("ab c")), IdentityError{LocalFailure::credentials}},
      {"leading equals", std::optional(secret("=abc")), IdentityError{LocalFailure::credentials}},
      {"no token", std::optional<SecretBytes>{}, signedOut},
      {"mapped", std::unexpected(ClerkFailureFacts{.urlErrorCode = -1009}), IdentityError{IdentityFailure::offline}},
      {"pending session", std::unexpected(ClerkFailureFacts{.sessionPending = true}),
       IdentityError{IdentityFailure::requiresHostedSignIn}},
      {"cancelled", std::unexpected(ClerkFailureFacts{.apiCode = "signed_out", .taskCancelled = true}),
       IdentityError{CancellationError{}}},
  };
  for (const auto& row : cases) {
    backend->tokenAnswer = row.answer;
    EXPECT_EQ(errorOf(run(client.accessToken())), row.error) << row.name;
    EXPECT_EQ(errorOf(run(client.refreshedAccessToken())), row.error) << row.name;
  }
  EXPECT_EQ(backend->tokenSkips,
            (std::vector<bool>{false, true, false, true, false, true, false, true, false, true, false, true}));
}

TEST_F(HostedIdentityClientTest, SignInWithALiveSessionOnlyAsksForIt) {
  signedIn();
  backend->hold("sendEmailCode");
  const auto running = start(client.startEmailCode(EmailAddressInput("ada@example.com")));
  settle();
  backend->calls.clear();
  EXPECT_TRUE(run(client.signIn(SignInRoute::hosted())).has_value());
  EXPECT_EQ(backend->calls, std::vector<std::string>{"hasSession"});
  backend->release("sendEmailCode");
  settle();
}

TEST_F(HostedIdentityClientTest, SignInAfterALocalSignOutRunsTheFullFlow) {
  signedIn();
  ASSERT_TRUE(run(client.signOut()).has_value());
  EXPECT_EQ(run(client.state()), IdentityState::signedOut);
  backend->calls.clear();
  EXPECT_TRUE(run(client.signIn(SignInRoute::through(SocialProvider::google))).has_value());
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"socialSignIn google", "hasSession"}));
  EXPECT_EQ(run(client.state()), IdentityState::signedIn);
  EXPECT_TRUE(run(client.accessToken()).has_value());
}

TEST_F(HostedIdentityClientTest, HowAFinishedFlowEnds) {
  const struct {
    const char* name;
    ClerkResult<ClerkFlowStatus> flow;
    bool session;
    std::optional<IdentityFailure> failure;
  } cases[] = {
      {"complete with a session", ClerkFlowStatus::complete, true, std::nullopt},
      {"complete without one", ClerkFlowStatus::complete, false, IdentityFailure::rejected},
      {"code sent", ClerkFlowStatus::codeSent, true, IdentityFailure::rejected},
      {"hosted needed", ClerkFlowStatus::needsHostedSignIn, true, IdentityFailure::requiresHostedSignIn},
      {"window closed", std::unexpected(ClerkFailureFacts{.webAuthenticationCancelled = true}), true,
       IdentityFailure::cancelled},
  };
  for (const auto& row : cases) {
    ASSERT_TRUE(run(client.signOut()).has_value());
    backend->session = row.session;
    backend->flows = {row.flow};
    const auto result = run(client.signIn(SignInRoute::hosted()));
    if (!row.failure) {
      EXPECT_TRUE(result.has_value()) << row.name;
    } else {
      EXPECT_EQ(errorOf(result), IdentityError{*row.failure}) << row.name;
    }
  }
}

TEST_F(HostedIdentityClientTest, AFlowThatCompletesAfterASignOutEndsSignedOut) {
  backend->hold("hostedSignIn");
  const auto flow = start(client.signIn(SignInRoute::hosted()));
  settle();
  EXPECT_EQ(errorOf(run(client.signIn(SignInRoute::hosted()))), IdentityError{IdentityFailure::inProgress});
  ASSERT_TRUE(run(client.signOut()).has_value());
  backend->session = true;
  backend->release("hostedSignIn");
  settle();
  ASSERT_TRUE(flow->has_value());
  EXPECT_EQ(errorOf(**flow), signedOut);
  EXPECT_EQ(run(client.state()), IdentityState::signedOut);
}

TEST_F(HostedIdentityClientTest, AnUnknownAddressSignsUp) {
  backend->flows = {std::unexpected(ClerkFailureFacts{.apiCode = "form_identifier_not_found"}),
                    ClerkFlowStatus::codeSent};
  const auto challenge = run(client.startEmailCode(EmailAddressInput("new@example.com")));
  ASSERT_TRUE(challenge.has_value());
  EXPECT_EQ(*challenge, (EmailCodeChallenge{Purpose::signUp, 1}));
  EXPECT_EQ(backend->sends, (std::vector<std::pair<std::string, Purpose>>{{"new@example.com", Purpose::signIn},
                                                                          {"new@example.com", Purpose::signUp}}));
  backend->flows = {std::unexpected(ClerkFailureFacts{.apiCode = "form_identifier_not_found", .taskCancelled = true})};
  EXPECT_EQ(errorOf(run(client.startEmailCode(EmailAddressInput("new@example.com")))),
            IdentityError{CancellationError{}});
  EXPECT_EQ(backend->sends.size(), 3u);
}

TEST_F(HostedIdentityClientTest, OnlyTheLatestChallengeCanBeAnswered) {
  backend->flows = {ClerkFlowStatus::codeSent, ClerkFlowStatus::codeSent};
  const auto first = run(client.startEmailCode(EmailAddressInput("ada@example.com")));
  const auto second = run(client.startEmailCode(EmailAddressInput("ada@example.com")));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*second, (EmailCodeChallenge{Purpose::signIn, 2}));
  const IdentityError expired{IdentityFailure::codeExpired};
  EXPECT_EQ(errorOf(run(client.verifyEmailCode(EmailCode("111111"), *first))), expired);
  EXPECT_EQ(errorOf(run(client.resendEmailCode(*first))), expired);
  EXPECT_TRUE(backend->codes.empty());

  EXPECT_TRUE(run(client.resendEmailCode(*second)).has_value());
  backend->session = true;
  backend->flows = {std::unexpected(ClerkFailureFacts{.apiCode = "form_code_incorrect"}), ClerkFlowStatus::complete};
  EXPECT_EQ(errorOf(run(client.verifyEmailCode(EmailCode("000000"), *second))),
            IdentityError{IdentityFailure::codeIncorrect});
  EXPECT_TRUE(run(client.verifyEmailCode(EmailCode("222222"), *second)).has_value());
  EXPECT_EQ(backend->codes, (std::vector<std::string>{"000000", "222222"}));
  EXPECT_EQ(errorOf(run(client.verifyEmailCode(EmailCode("222222"), *second))), expired);
}

TEST_F(HostedIdentityClientTest, SignOutForgetsTheChallengeButNotTheCount) {
  backend->flows = {ClerkFlowStatus::codeSent};
  const auto before = run(client.startEmailCode(EmailAddressInput("ada@example.com")));
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(run(client.signOut()).has_value());
  EXPECT_EQ(errorOf(run(client.verifyEmailCode(EmailCode("1"), *before))), IdentityError{IdentityFailure::codeExpired});
  backend->flows = {ClerkFlowStatus::codeSent};
  EXPECT_EQ(run(client.startEmailCode(EmailAddressInput("ada@example.com"))), (EmailCodeChallenge{Purpose::signIn, 2}));
}

TEST_F(HostedIdentityClientTest, ACodeSendOvertakenBySignOutEndsSignedOut) {
  backend->hold("sendEmailCode");
  backend->flows = {ClerkFlowStatus::codeSent};
  const auto send = start(client.startEmailCode(EmailAddressInput("ada@example.com")));
  settle();
  ASSERT_TRUE(run(client.signOut()).has_value());
  backend->release("sendEmailCode");
  settle();
  ASSERT_TRUE(send->has_value());
  EXPECT_EQ(errorOf(**send), signedOut);
}

TEST_F(HostedIdentityClientTest, SignOutSucceedsUnlessClearingFails) {
  signedIn();
  const struct {
    const char* name;
    ClerkResult<void> remote;
    ClerkResult<void> clearing;
    bool succeeds;
  } cases[] = {
      {"remote fails", std::unexpected(ClerkFailureFacts{.urlErrorCode = -1009}), {}, true},
      {"clearing fails", {}, std::unexpected(ClerkFailureFacts{}), false},
  };
  for (const auto& row : cases) {
    backend->remoteSignOut = row.remote;
    backend->clearing = row.clearing;
    backend->calls.clear();
    const auto result = run(client.signOut());
    if (row.succeeds) {
      EXPECT_TRUE(result.has_value()) << row.name;
    } else {
      EXPECT_EQ(errorOf(result), IdentityError{IdentityFailure::storage}) << row.name;
    }
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"signOutRemotely", "clearLocalState"})) << row.name;
    EXPECT_EQ(run(client.state()), IdentityState::signedOut) << row.name;
    EXPECT_EQ(run(client.accountEmail()), std::nullopt) << row.name;
  }
}

TEST_F(HostedIdentityClientTest, AccountEmailIsTrimmedAndSocialProvidersComeFromTheBackend) {
  signedIn();
  backend->email = "  ada@example.com\n";
  const auto email = run(client.accountEmail());
  ASSERT_TRUE(email.has_value());
  EXPECT_EQ(email->withText([](std::string_view text) { return std::string(text); }), "ada@example.com");
  backend->email = " \t";
  EXPECT_EQ(run(client.accountEmail()), std::nullopt);
  ASSERT_TRUE(run(client.signOut()).has_value());
  EXPECT_EQ(run(client.socialProviders()), std::set<SocialProvider>{SocialProvider::apple});
}

TEST(HostedIdentityClientWithoutBackend, IsMisconfiguredButSignsOut) {
  asio::io_context context;
  HostedIdentityClient client(context.get_executor(), context.get_executor(), nullptr);
  auto run = [&]<typename T>(asio::awaitable<T> call) {
    auto answer = std::make_shared<std::optional<T>>();
    asio::co_spawn(context, keep(std::move(call), answer), rethrow);
    context.restart();
    context.run();
    EXPECT_TRUE(answer->has_value());
    return std::move(answer->value());
  };
  const IdentityError misconfigured{IdentityFailure::misconfigured};
  EXPECT_EQ(errorOf(run(client.accessToken())), misconfigured);
  EXPECT_EQ(errorOf(run(client.refreshedAccessToken())), misconfigured);
  EXPECT_EQ(errorOf(run(client.signIn(SignInRoute::hosted()))), misconfigured);
  EXPECT_EQ(errorOf(run(client.startEmailCode(EmailAddressInput("a@b.c")))), misconfigured);
  EXPECT_EQ(errorOf(run(client.verifyEmailCode(EmailCode("1"), {}))), misconfigured);
  EXPECT_EQ(errorOf(run(client.resendEmailCode({}))), misconfigured);
  EXPECT_TRUE(run(client.signOut()).has_value());
  EXPECT_EQ(run(client.state()), IdentityState::signedOut);
  EXPECT_EQ(run(client.accountEmail()), std::nullopt);
  EXPECT_TRUE(run(client.socialProviders()).empty());
}

}  // namespace VelunorShellSupport::hosted_identity_client_test
