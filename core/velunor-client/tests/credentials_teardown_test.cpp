#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/cache_samples.hpp"
#include "support/gate.hpp"
#include "support/platform_harness.hpp"
#include "support/running.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/client/credentials/account_sign_out.hpp"

namespace velunor::client::credentials {
namespace {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using error::ClientError;
using Verdict = policy::ApplicationPolicyAccess::Verdict;

constexpr std::u16string_view kEditor = u"com.example.editor";
const std::vector<generated::ApplicationPolicyOperation> kInsert{generated::ApplicationPolicyOperation::directInsert};

struct CredentialsTeardownTest : testing::PlatformFixture {
  std::filesystem::path file = files->directory() / "snapshot-cache.v1.json";

  // A managed discovery whose answer carries a policy that denies direct
  // insertion into the editor; the state adopts it.
  void adopt_policy() {
    const std::string policy =
        R"(,"applicationPolicy":{"revision":1,"sourceDigest":")" + std::string(64, 'a') +
        R"(","scope":{"platform":"macos","agentVersion":"1.2.3"},"rules":[)" +
        testing::cache_samples::denial(testing::cache_samples::mac("com.example.editor"), R"(["directInsert"])") + "]}";
    api.on("GET", kBootstrap, [this, policy](const testing::RecordedRequest&) {
      return ok(platform_answer(std::string(samples::kCapabilities) + policy));
    });
    ASSERT_TRUE(finished(platform.bootstrap(false)));
    ASSERT_EQ(access->verdict(kEditor, kInsert), Verdict::Denied);
  }
  std::optional<identity::ApplicationPolicyWitness> witness() {
    auto read = run(store->policy_witness());
    EXPECT_TRUE(read);
    return read ? *read : std::nullopt;
  }
  bool enrolled() {
    auto identity = run(store->identity());
    return identity && identity->device_id.has_value();
  }
};

TEST_F(CredentialsTeardownTest, WritesAreRefusedAndTheCoordinatorInvalidatedBeforeTheTeardownWaits) {
  adopt_policy();
  const auto g = support.generation();
  struct Seen {
    Verdict verdict;
    int destroys;
    bool file;
    std::uint64_t generation;
  };
  std::optional<Seen> seen;
  access->set_on_change([&] {
    if (!seen)
      seen = Seen{access->verdict(kEditor, kInsert), keys->destroys.load(), std::filesystem::exists(file),
                  support.generation()};
  });
  ASSERT_TRUE(finished(credentials.destroy(TeardownCause::deviceRevoked)));
  access->set_on_change(nullptr);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->verdict, Verdict::NotApplicable);
  EXPECT_EQ(seen->destroys, 0);
  EXPECT_TRUE(seen->file);
  EXPECT_EQ(seen->generation, g + 1);

  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(enrolled());
  EXPECT_FALSE(provider->signed_in);
  EXPECT_EQ(witness(), std::nullopt) << "the witness went with the key's record";
  EXPECT_EQ(access->verdict(kEditor, kInsert), Verdict::NotApplicable);
}

TEST_F(CredentialsTeardownTest, ACancelledDestroyStillRunsItsQueuedStep) {
  auto [release, receiver] = async::oneshot::channel<bool>();
  auto released = std::make_shared<async::oneshot::Receiver<bool>>(std::move(receiver));
  testing::Flag blocking;
  testing::Running<std::optional<std::optional<ClientError>>> first(held(state.reset(
      [&blocking, released]() -> boost::asio::awaitable<std::expected<void, ClientError>> {
        blocking.raise();
        auto receiving = released->receive();
        co_await std::move(receiving);
        co_return std::expected<void, ClientError>();
      },
      true)));
  blocking.wait();
  const auto epoch = access->epoch();
  // The destroy's reset publishes its closed view right after taking the new epoch.
  testing::Changes published;
  access->set_on_change([&] { published.notify(); });
  testing::Running<std::optional<std::expected<void, ClientError>>> destroying(
      held(credentials.destroy(TeardownCause::deviceUnrecognized)));
  published.wait_until([&] { return access->epoch() == epoch + 1; });
  access->set_on_change(nullptr);
  destroying.cancel();
  EXPECT_EQ(destroying.get().value_or(std::unexpected(ClientError::cancelled())),
            std::unexpected(ClientError::cancelled()));
  EXPECT_EQ(keys->destroys, 0);
  ASSERT_TRUE(release.send(true));
  // The blocking reset was superseded by the newer one.
  EXPECT_TRUE(first.get().has_value());
  keys->destroyed.wait_until([&] { return keys->destroys.load() == 1; });
  EXPECT_TRUE(provider->signed_in) << "an unrecognised device does not sign out";
}

// Signs the real provider out after noting what the teardown had done.
class NotingProvider final : public signer::IdentityProvider {
 public:
  explicit NotingProvider(std::shared_ptr<signer::IdentityProvider> real) : real_(std::move(real)) {}
  std::function<void()> before_sign_out;

  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() override {
    return real_->access_token();
  }
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() override {
    return real_->refreshed_access_token();
  }
  boost::asio::awaitable<signer::IdentityState> state() override { return real_->state(); }
  boost::asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() override {
    if (before_sign_out) before_sign_out();
    return real_->sign_out();
  }

 private:
  std::shared_ptr<signer::IdentityProvider> real_;
};

TEST_F(CredentialsTeardownTest, SignOutResetsThePolicyAndKeepsTheKeyWithAnInactiveWitness) {
  adopt_policy();
  const auto adopted = witness();
  ASSERT_NE(adopted, std::nullopt);
  ASSERT_EQ(adopted->state(), identity::WitnessState::committed);
  const auto g = support.generation();

  auto noting = std::make_shared<NotingProvider>(provider);
  std::optional<std::pair<bool, Verdict>> at_sign_out;
  noting->before_sign_out = [&] {
    at_sign_out = std::pair(std::filesystem::exists(file), access->verdict(kEditor, kInsert));
  };
  const auto sign_out = AccountSignOut(noting, cache).with_platform_support(support).with_application_policy(state);
  ASSERT_TRUE(finished(sign_out.sign_out()));
  EXPECT_EQ(at_sign_out, std::pair(false, Verdict::NotApplicable));
  EXPECT_FALSE(provider->signed_in);
  EXPECT_EQ(support.generation(), g + 1);
  EXPECT_TRUE(enrolled());
  EXPECT_EQ(keys->destroys, 0);
  const auto after = witness();
  ASSERT_NE(after, std::nullopt);
  EXPECT_EQ(after->state(), identity::WitnessState::inactive);
  EXPECT_NE(after->generation(), adopted->generation());
}

TEST_F(CredentialsTeardownTest, AFailedSignOutInsideTheResetIsItsResult) {
  provider->fail_sign_out(error::IdentityFailure::offline);
  const auto sign_out = AccountSignOut(provider, cache).with_application_policy(state);
  EXPECT_EQ(finished(sign_out.sign_out()), std::unexpected(ClientError::identity(error::IdentityFailure::offline)));
  EXPECT_EQ(provider->sign_outs, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(enrolled());
}

}  // namespace
}  // namespace velunor::client::credentials
