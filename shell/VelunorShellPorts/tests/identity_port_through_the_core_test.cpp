// The identity port lent to the testing core: the core's own reply objects
// reach the port on a core thread and are answered later from the test's
// thread, through the identity client.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"
#include "VelunorShellPorts/identity_port.hpp"

namespace VelunorShellPorts::identity_port_through_the_core_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
template <typename F>
using Failing = std::expected<F, VelunorCore::BoundaryError<VelunorCore::KeyFailure>>;

// No key hardware and no stored item: the core gets no further than asking
// who is signed in.
class NoKey final : public VelunorCore::KeySigner {
 public:
  bool isAvailable() override { return false; }
  Failing<VelunorCore::SealedKey> create() override { return std::unexpected(VelunorCore::KeyFailure::Unavailable); }
  Failing<Bytes> restore(const Bytes&) override { return std::unexpected(VelunorCore::KeyFailure::Unavailable); }
  Failing<Bytes> sign(const Bytes&, const Bytes&) override {
    return std::unexpected(VelunorCore::KeyFailure::Unavailable);
  }
  Failing<void> discard(const Bytes&) override { return {}; }
  bool discardNeedsBlob() override { return false; }
};

class NoItem final : public VelunorCore::SecureStore {
 public:
  using Result = std::expected<void, VelunorCore::BoundaryError<VelunorCore::SecureStoreFailure>>;
  std::expected<std::optional<Bytes>, VelunorCore::BoundaryError<VelunorCore::SecureStoreFailure>> load(
      std::uint32_t) override {
    return std::optional<Bytes>{};
  }
  Result add(const Bytes&) override { return {}; }
  Result replace(const Bytes&) override { return {}; }
  Result delete_() override { return {}; }
};

// The port as the core sees it, keeping each state reply it was handed.
class Watched final : public VelunorCore::IdentityProvider {
 public:
  explicit Watched(std::shared_ptr<IdentityPort> port) : port_(std::move(port)) {}

  std::shared_ptr<VelunorCore::IdentityStateReply> awaitStateReply() {
    std::unique_lock lock(mutex_);
    asked_.wait(lock, [&] { return !replies_.empty(); });
    auto reply = replies_.front();
    replies_.erase(replies_.begin());
    return reply;
  }

  void state(const std::shared_ptr<VelunorCore::IdentityStateReply>& reply) override {
    port_->state(reply);
    std::lock_guard lock(mutex_);
    replies_.push_back(reply);
    asked_.notify_all();
  }
  void accessToken(const std::shared_ptr<VelunorCore::TokenReply>& reply) override { port_->accessToken(reply); }
  void refreshedAccessToken(const std::shared_ptr<VelunorCore::TokenReply>& reply) override {
    port_->refreshedAccessToken(reply);
  }
  void signOut(const std::shared_ptr<VelunorCore::DoneReply>& reply) override { port_->signOut(reply); }
  void accountEmail(const std::shared_ptr<VelunorCore::EmailReply>& reply) override { port_->accountEmail(reply); }
  void signIn(const VelunorCore::BrowserRoute& route, const std::shared_ptr<VelunorCore::DoneReply>& reply) override {
    port_->signIn(route, reply);
  }
  void startEmailCode(const std::string& address, const std::shared_ptr<VelunorCore::ChallengeReply>& reply) override {
    port_->startEmailCode(address, reply);
  }
  void verifyEmailCode(const std::string& code, const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge,
                       const std::shared_ptr<VelunorCore::DoneReply>& reply) override {
    port_->verifyEmailCode(code, challenge, reply);
  }
  void resendEmailCode(const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge,
                       const std::shared_ptr<VelunorCore::DoneReply>& reply) override {
    port_->resendEmailCode(challenge, reply);
  }
  void socialProviders(const std::shared_ptr<VelunorCore::SocialReply>& reply) override {
    port_->socialProviders(reply);
  }

 private:
  std::shared_ptr<IdentityPort> port_;
  std::mutex mutex_;
  std::condition_variable asked_;
  std::vector<std::shared_ptr<VelunorCore::IdentityStateReply>> replies_;
};

// Signed out, and counting how often it was asked.
class SignedOutIdentity final : public VelunorShellSupport::IdentityClient {
 public:
  std::atomic<int> stateCalls{0};
  using Token = VelunorShellSupport::IdentityResult<VelunorShellSupport::RedactedAuthToken>;
  using Done = VelunorShellSupport::IdentityResult<void>;
  boost::asio::awaitable<Token> accessToken() override {
    co_return signedOut<VelunorShellSupport::RedactedAuthToken>();
  }
  boost::asio::awaitable<Token> refreshedAccessToken() override {
    co_return signedOut<VelunorShellSupport::RedactedAuthToken>();
  }
  boost::asio::awaitable<VelunorShellSupport::IdentityState> state() override {
    ++stateCalls;
    co_return VelunorShellSupport::IdentityState::signedOut;
  }
  boost::asio::awaitable<Done> signIn(VelunorShellSupport::SignInRoute) override { co_return signedOut<void>(); }
  boost::asio::awaitable<VelunorShellSupport::IdentityResult<VelunorShellSupport::EmailCodeChallenge>> startEmailCode(
      VelunorShellSupport::EmailAddressInput) override {
    co_return signedOut<VelunorShellSupport::EmailCodeChallenge>();
  }
  boost::asio::awaitable<Done> verifyEmailCode(VelunorShellSupport::EmailCode,
                                               VelunorShellSupport::EmailCodeChallenge) override {
    co_return signedOut<void>();
  }
  boost::asio::awaitable<Done> resendEmailCode(VelunorShellSupport::EmailCodeChallenge) override {
    co_return signedOut<void>();
  }
  boost::asio::awaitable<Done> signOut() override { co_return Done{}; }

 private:
  template <typename T>
  static VelunorShellSupport::IdentityResult<T> signedOut() {
    return std::unexpected(VelunorShellSupport::IdentityError{VelunorShellSupport::IdentityFailure::signedOut});
  }
};

TEST(IdentityPortThroughTheCore, TheCoresReplyIsAnsweredLaterFromAnotherThread) {
  std::string pattern = (fs::temp_directory_path() / "velunor-identity-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path caches = pattern;
  {
    boost::asio::io_context pool;
    const auto identity = std::make_shared<SignedOutIdentity>();
    const auto watched = std::make_shared<Watched>(std::make_shared<IdentityPort>(identity, pool.get_executor()));
    VelunorPlatform::Simulated::RealFiles files;
    const VelunorCore::CoreConfig config{std::nullopt,
                                         "1.2.3",
                                         caches.string(),
                                         "com.velunor.tests",
                                         VelunorCore::CopyPlatform::macos,
                                         VelunorCore::CoreTesting{9, {}, {}, {}, {}, {}, {}},
                                         std::nullopt,
                                         std::nullopt,
                                         VelunorCore::CoreLinks{},
                                         std::nullopt,
                                         std::nullopt};
    const VelunorCore::PlatformPorts ports{std::make_shared<NoKey>(),
                                           std::make_shared<NoItem>(),
                                           watched,
                                           std::make_shared<CachesBackupExclusion>(files),
                                           std::nullopt,
                                           std::nullopt};
    auto made = VelunorCore::Core::new_(config, ports);
    ASSERT_TRUE(made);
    const auto core = std::move(*made);
    core->start();
    const auto reply = watched->awaitStateReply();
    // The port only started a task: the core still waits for its answer.
    EXPECT_EQ(identity->stateCalls.load(), 0);
    EXPECT_FALSE(reply->isCancelled());
    pool.run();
    EXPECT_EQ(identity->stateCalls.load(), 1);
    // Answered: a later answer would no longer count.
    EXPECT_TRUE(reply->isCancelled());
    core->shutdown();
  }
  std::error_code ignored;
  fs::remove_all(caches, ignored);
}

}  // namespace VelunorShellPorts::identity_port_through_the_core_test
