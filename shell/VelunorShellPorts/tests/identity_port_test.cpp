// The identity port's answers over a scripted identity client, with replies
// that write down what they were told, in order.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "VelunorShellPorts/identity_answers.hpp"

namespace VelunorShellPorts::identity_port_test {

namespace asio = boost::asio;
using namespace identity_answers;
using VelunorShellSupport::CancellationError;
using VelunorShellSupport::EmailCodeChallenge;
using VelunorShellSupport::IdentityError;
using VelunorShellSupport::IdentityResult;
using VelunorShellSupport::LocalFailure;
using VelunorShellSupport::Purpose;
using VelunorShellSupport::RedactedAuthToken;

// What every reply and observer was told, in order.
using Log = std::vector<std::string>;

std::string named(IdentityFailure failure) { return "fail " + std::string(VelunorShellSupport::rawValue(failure)); }

struct TokenReply {
  Log& log;
  void finish(const std::string& token) const { log.push_back("finish " + token); }
  void fail(IdentityFailure failure) const { log.push_back(named(failure)); }
};
struct DoneReply {
  Log& log;
  void finish() const { log.push_back("finish"); }
  void fail(IdentityFailure failure) const { log.push_back(named(failure)); }
};
struct EmailReply {
  Log& log;
  void finish(const std::optional<std::string>& email) const { log.push_back("finish " + email.value_or("none")); }
};
struct SocialReply {
  Log& log;
  void finish(bool google, bool apple) const {
    log.push_back(std::string("finish ") + (google ? "G" : "-") + (apple ? "A" : "-"));
  }
};
struct ChallengeReply {
  Log& log;
  std::shared_ptr<VelunorCore::IdentityChallenge> handed;
  void finish(const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge) {
    handed = challenge;
    log.push_back("finish challenge");
  }
  void fail(IdentityFailure failure) const { log.push_back(named(failure)); }
};

// An identity client answering what the test set, at once.
class ScriptedIdentity final : public VelunorShellSupport::IdentityClient {
 public:
  std::optional<IdentityError> tokenFailure;
  std::optional<VelunorShellSupport::AccountEmail> email;
  std::set<SocialProvider> providers;
  std::vector<EmailCodeChallenge> verified;

  asio::awaitable<IdentityResult<RedactedAuthToken>> accessToken() override { co_return token(); }
  asio::awaitable<IdentityResult<RedactedAuthToken>> refreshedAccessToken() override { co_return token(); }
  asio::awaitable<VelunorShellSupport::IdentityState> state() override {
    co_return VelunorShellSupport::IdentityState::signedIn;
  }
  asio::awaitable<IdentityResult<void>> signIn(VelunorShellSupport::SignInRoute) override {
    co_return IdentityResult<void>{};
  }
  asio::awaitable<IdentityResult<EmailCodeChallenge>> startEmailCode(VelunorShellSupport::EmailAddressInput) override {
    co_return EmailCodeChallenge{Purpose::signUp, 3};
  }
  asio::awaitable<IdentityResult<void>> verifyEmailCode(VelunorShellSupport::EmailCode,
                                                        EmailCodeChallenge challenge) override {
    verified.push_back(challenge);
    co_return IdentityResult<void>{};
  }
  asio::awaitable<IdentityResult<void>> resendEmailCode(EmailCodeChallenge) override {
    co_return IdentityResult<void>{};
  }
  asio::awaitable<IdentityResult<void>> signOut() override {
    co_return std::unexpected(IdentityError{IdentityFailure::storage});
  }
  asio::awaitable<std::optional<VelunorShellSupport::AccountEmail>> accountEmail() override { co_return email; }
  asio::awaitable<std::set<SocialProvider>> socialProviders() override { co_return providers; }

 private:
  IdentityResult<RedactedAuthToken> token() const {
    if (tokenFailure) return std::unexpected(*tokenFailure);
    return *RedactedAuthToken::from("t0ken");
  }
};

struct IdentityAnswers : ::testing::Test {
  asio::io_context context;
  std::shared_ptr<ScriptedIdentity> identity = std::make_shared<ScriptedIdentity>();
  Log log;

  void run(asio::awaitable<void> task) {
    asio::co_spawn(context, std::move(task), asio::detached);
    context.restart();
    context.run();
  }
};

TEST_F(IdentityAnswers, TokenFailuresReachTheCoreAsIdentityFailuresAfterTheObserver) {
  const struct {
    const char* name;
    std::optional<IdentityError> failure;
    Log expected;
  } cases[] = {
      {"token", std::nullopt, {"read none", "finish t0ken"}},
      {"signed out", IdentityError{IdentityFailure::signedOut}, {"read signedOut", named(IdentityFailure::signedOut)}},
      {"malformed token",
       IdentityError{LocalFailure::credentials},
       {"read unavailable", named(IdentityFailure::unavailable)}},
      {"cancelled", IdentityError{CancellationError{}}, {"read unavailable", named(IdentityFailure::unavailable)}},
      {"offline", IdentityError{IdentityFailure::offline}, {"read offline", named(IdentityFailure::offline)}},
  };
  for (const auto& row : cases) {
    log.clear();
    identity->tokenFailure = row.failure;
    const TokenRead observer = [this](std::chrono::nanoseconds elapsed, std::optional<IdentityFailure> failure) {
      EXPECT_GE(elapsed.count(), 0);
      log.push_back(std::string("read ") + (failure ? std::string(VelunorShellSupport::rawValue(*failure)) : "none"));
    };
    run(accessTokenTask(identity, observer, std::make_shared<TokenReply>(log)));
    EXPECT_EQ(log, row.expected) << row.name;
    // The refreshed token has no observer.
    log.clear();
    run(refreshedAccessTokenTask(identity, std::make_shared<TokenReply>(log)));
    ASSERT_EQ(log.size(), 1u) << row.name;
    EXPECT_EQ(log.front(), row.expected.back()) << row.name;
  }
  // The setup screen's port has none either.
  log.clear();
  identity->tokenFailure.reset();
  run(accessTokenTask(identity, TokenRead{}, std::make_shared<TokenReply>(log)));
  EXPECT_EQ(log, Log{"finish t0ken"});
}

TEST_F(IdentityAnswers, SocialProvidersAndTheAccountEmail) {
  const struct {
    std::set<SocialProvider> providers;
    const char* answer;
  } cases[] = {
      {{SocialProvider::apple}, "finish -A"},
      {{SocialProvider::google}, "finish G-"},
      {{}, "finish --"},
      {{SocialProvider::google, SocialProvider::apple}, "finish GA"},
  };
  for (const auto& row : cases) {
    log.clear();
    identity->providers = row.providers;
    run(socialProvidersTask(identity, std::make_shared<SocialReply>(log)));
    EXPECT_EQ(log, Log{row.answer});
  }
  log.clear();
  run(accountEmailTask(identity, std::make_shared<EmailReply>(log)));
  identity->email = VelunorShellSupport::AccountEmail::from(" ada@example.com ");
  run(accountEmailTask(identity, std::make_shared<EmailReply>(log)));
  EXPECT_EQ(log, (Log{"finish none", "finish ada@example.com"}));
}

TEST_F(IdentityAnswers, ChallengesAreTheShellsOwnAttempts) {
  auto reply = std::make_shared<ChallengeReply>(log);
  run(startEmailCodeTask(identity, std::string("ada@example.com"), reply));
  ASSERT_EQ(log, Log{"finish challenge"});
  const auto* attempt = attemptOf(reply->handed);
  ASSERT_NE(attempt, nullptr);
  EXPECT_EQ(attempt->challenge(), (EmailCodeChallenge{Purpose::signUp, 3}));
  run(verifyEmailCodeTask(identity, std::string("123456"), attempt->challenge(), std::make_shared<DoneReply>(log)));
  EXPECT_EQ(identity->verified, std::vector<EmailCodeChallenge>{attempt->challenge()});

  class Foreign final : public VelunorCore::IdentityChallenge {};
  EXPECT_EQ(attemptOf(std::make_shared<Foreign>()), nullptr);
  EXPECT_EQ(attemptOf(nullptr), nullptr);

  log.clear();
  run(signOutTask(identity, std::make_shared<DoneReply>(log)));
  EXPECT_EQ(log, Log{named(IdentityFailure::storage)});
}

TEST(IdentityPortConversions, RoutesKeepTheirProvider) {
  EXPECT_EQ(routeOf({VelunorCore::BrowserRoute::hosted{}}), VelunorShellSupport::SignInRoute::hosted());
  EXPECT_EQ(routeOf({VelunorCore::BrowserRoute::social{VelunorCore::BrowserProvider::google}}),
            VelunorShellSupport::SignInRoute::through(SocialProvider::google));
  EXPECT_EQ(routeOf({VelunorCore::BrowserRoute::social{VelunorCore::BrowserProvider::apple}}),
            VelunorShellSupport::SignInRoute::through(SocialProvider::apple));
}

}  // namespace VelunorShellPorts::identity_port_test
