// The token warm-up: one read at a time, a token asked only for a signed-in
// user who has not quit while the state was read, and every failure of the
// identity client dropped.

#include <gtest/gtest.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>
#include <stdexcept>

#include "VelunorApp/token_warmup.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorApp::token_warmup_test {
namespace {

namespace asio = boost::asio;
using VelunorShellSupport::IdentityError;
using VelunorShellSupport::IdentityFailure;
using VelunorShellSupport::IdentityResult;
using VelunorShellSupport::IdentityState;
using VelunorShellSupport::RedactedAuthToken;

// An identity client whose state answer waits until the test releases it;
// it counts the state and token requests.
class HeldIdentity final : public VelunorShellSupport::IdentityClient {
 public:
  explicit HeldIdentity(VelunorPlatform::MainQueue& queue) : gate_(VelunorPlatform::mainExecutor(queue)) {
    gate_.expires_at(asio::steady_timer::time_point::max());
  }

  IdentityState state_ = IdentityState::signedIn;
  std::optional<IdentityError> tokenFailure;
  bool throwsOnToken = false;
  int stateRequests = 0;
  int tokenRequests = 0;

  // Answers the state requests waiting and every later one at once.
  void release() {
    released_ = true;
    gate_.cancel();
  }

  asio::awaitable<IdentityResult<RedactedAuthToken>> accessToken() override {
    ++tokenRequests;
    if (throwsOnToken) throw std::runtime_error("token");
    if (tokenFailure) co_return std::unexpected(*tokenFailure);
    co_return *RedactedAuthToken::from("t0ken");
  }
  asio::awaitable<IdentityResult<RedactedAuthToken>> refreshedAccessToken() override { co_return unused(); }
  asio::awaitable<IdentityState> state() override {
    ++stateRequests;
    if (!released_) {
      boost::system::error_code cancelled;
      co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
    }
    co_return state_;
  }
  asio::awaitable<IdentityResult<void>> signIn(VelunorShellSupport::SignInRoute) override { co_return failure(); }
  asio::awaitable<IdentityResult<VelunorShellSupport::EmailCodeChallenge>> startEmailCode(
      VelunorShellSupport::EmailAddressInput) override {
    co_return std::unexpected(IdentityError{IdentityFailure::unavailable});
  }
  asio::awaitable<IdentityResult<void>> verifyEmailCode(VelunorShellSupport::EmailCode,
                                                        VelunorShellSupport::EmailCodeChallenge) override {
    co_return failure();
  }
  asio::awaitable<IdentityResult<void>> resendEmailCode(VelunorShellSupport::EmailCodeChallenge) override {
    co_return failure();
  }
  asio::awaitable<IdentityResult<void>> signOut() override { co_return failure(); }

 private:
  static IdentityResult<RedactedAuthToken> unused() {
    return std::unexpected(IdentityError{IdentityFailure::unavailable});
  }
  static IdentityResult<void> failure() { return std::unexpected(IdentityError{IdentityFailure::unavailable}); }

  bool released_ = false;
  asio::steady_timer gate_;
};

struct Warmup : ::testing::Test {
  VelunorPlatform::MainQueue queue;
  std::shared_ptr<HeldIdentity> identity = std::make_shared<HeldIdentity>(queue);
  std::shared_ptr<TokenWarmup> warmup = std::make_shared<TokenWarmup>(queue);

  Warmup() { queue.poll(); }  // this thread is the main thread
  void settle() {
    while (queue.poll() != 0) {
    }
  }
};

TEST_F(Warmup, OnlyASignedInUserGetsATokenRequestAndEveryEndingFreesTheWarmup) {
  const struct {
    const char* name;
    IdentityState state;
    std::optional<IdentityError> failure;
    bool throws;
    int tokens;
  } cases[] = {
      {"signed in", IdentityState::signedIn, std::nullopt, false, 1},
      {"signed out", IdentityState::signedOut, std::nullopt, false, 0},
      {"rate limited", IdentityState::signedIn, IdentityError{IdentityFailure::rateLimited}, false, 1},
      {"offline", IdentityState::signedIn, IdentityError{IdentityFailure::offline}, false, 1},
      {"a throwing client", IdentityState::signedIn, std::nullopt, true, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    identity = std::make_shared<HeldIdentity>(queue);
    identity->state_ = row.state;
    identity->tokenFailure = row.failure;
    identity->throwsOnToken = row.throws;
    ASSERT_TRUE(warmup->warm(identity));
    settle();
    EXPECT_EQ(identity->stateRequests, 1);
    EXPECT_TRUE(warmup->running());
    identity->release();
    settle();
    EXPECT_EQ(identity->tokenRequests, row.tokens);
    EXPECT_FALSE(warmup->running());
  }
}

TEST_F(Warmup, WhileAReadRunsAnotherActivationStartsNothingAndAfterItTheNextOneReadsAgain) {
  ASSERT_TRUE(warmup->warm(identity));
  settle();
  EXPECT_FALSE(warmup->warm(identity));
  EXPECT_FALSE(warmup->warm(std::make_shared<HeldIdentity>(queue)));
  settle();
  EXPECT_EQ(identity->stateRequests, 1);
  identity->release();
  settle();
  EXPECT_EQ(identity->tokenRequests, 1);

  EXPECT_TRUE(warmup->warm(identity));
  settle();
  EXPECT_EQ(identity->stateRequests, 2);
  EXPECT_EQ(identity->tokenRequests, 2);
  EXPECT_FALSE(warmup->running());
}

TEST_F(Warmup, ACancelledReadAsksForNoTokenOnceTheStateIsKnown) {
  ASSERT_TRUE(warmup->warm(identity));
  settle();
  warmup->cancel();
  // Still running until the state arrives: a new activation starts nothing.
  EXPECT_TRUE(warmup->running());
  EXPECT_FALSE(warmup->warm(identity));
  identity->release();
  settle();
  EXPECT_EQ(identity->tokenRequests, 0);
  EXPECT_FALSE(warmup->running());
}

TEST_F(Warmup, WithoutAnIdentityClientNothingStarts) {
  EXPECT_FALSE(warmup->warm(nullptr));
  EXPECT_FALSE(warmup->running());
  warmup->cancel();
}

TEST_F(Warmup, AReadOutlivingItsWarmupEndsQuietly) {
  ASSERT_TRUE(warmup->warm(identity));
  settle();
  warmup.reset();
  identity->release();
  settle();
  EXPECT_EQ(identity->tokenRequests, 1);
}

}  // namespace
}  // namespace VelunorApp::token_warmup_test
