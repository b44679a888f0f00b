#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/gate.hpp"
#include "support/platform_harness.hpp"
#include "support/cache_samples.hpp"
#include "support/running.hpp"
#include "support/client_error_samples.hpp"

namespace velunor::client::policy {
namespace {
namespace platform_support_cases {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using error::ClientError;
using error::LocalFailure;
using testing::HttpReply;
using testing::PlatformFixture;
using testing::RecordedRequest;
using testing::ScriptedControlApi;
using Result = PlatformSupportCoordinator::PolicyResult;

using testing::client_errors::kCancelled;
using testing::client_errors::kInvalid;
using testing::client_errors::kSignedOut;

std::optional<std::string> query(const RecordedRequest& request, std::string_view name) {
  return ScriptedControlApi::query_value(request, name);
}

// A user's session whose state read runs a hook first.
class HookedProvider final : public signer::IdentityProvider {
 public:
  explicit HookedProvider(std::shared_ptr<signer::IdentityProvider> real) : real_(std::move(real)) {}
  std::function<void()> before_state;

  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() override {
    return real_->access_token();
  }
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() override {
    return real_->refreshed_access_token();
  }
  boost::asio::awaitable<signer::IdentityState> state() override {
    if (before_state) before_state();
    return real_->state();
  }
  boost::asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() override { return real_->sign_out(); }

 private:
  std::shared_ptr<signer::IdentityProvider> real_;
};

struct PlatformSupportTest : PlatformFixture {
  std::vector<RecordedRequest> bootstraps() const { return api.requests("GET", kBootstrap); }
  Result read() { return finished(support.read()); }
};

TEST_F(PlatformSupportTest, ANewCoordinatorKnowsNothingAndEveryInvalidationMovesTheGenerationByOne) {
  std::ostringstream form;
  form << support;
  EXPECT_EQ(form.str(), "PlatformSupportCoordinator { state: Unknown, .. }");
  const auto g = support.generation();
  EXPECT_TRUE(support.current(g));
  support.invalidate();
  EXPECT_EQ(support.current(g), std::unexpected(kCancelled));
  EXPECT_EQ(support.generation(), g + 1);

  answer_managed();
  ASSERT_TRUE(read());
  form.str("");
  form << support;
  EXPECT_EQ(form.str(), "PlatformSupportCoordinator { state: Mixed, .. }");
}

TEST_F(PlatformSupportTest, NoRequestIsSentWhileSignedOutOrNotEnrolled) {
  answer_managed();
  provider->signed_in = false;
  EXPECT_EQ(read(), std::unexpected(kSignedOut));
  provider->signed_in = true;
  ASSERT_TRUE(run(store->destroy()));
  EXPECT_EQ(read(), std::unexpected(ClientError::local(LocalFailure::notEnrolled)));
  EXPECT_EQ(fields().identity, std::nullopt);
  EXPECT_EQ(api.requests().size(), 0U);
}

TEST_F(PlatformSupportTest, AWritingToneRefusalIsRepeatedOnceWithoutTheMemberUntilAnInvalidation) {
  api.on("GET", kBootstrap, [this](const RecordedRequest& request) {
    if (query(request, "writingTonePresets")) return refused("writingTonePresets");
    return ok(platform_answer());
  });
  ASSERT_TRUE(read());
  auto sent = bootstraps();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(query(sent[0], "writingTonePresets"), "1");
  EXPECT_EQ(query(sent[1], "writingTonePresets"), std::nullopt);
  EXPECT_EQ(query(sent[1], "contract"), "api-policy-2");

  ASSERT_TRUE(read());
  sent = bootstraps();
  ASSERT_EQ(sent.size(), 3U) << "the member is no longer asked for in this generation";
  EXPECT_EQ(query(sent[2], "writingTonePresets"), std::nullopt);

  support.invalidate();
  ASSERT_TRUE(read());
  sent = bootstraps();
  ASSERT_EQ(sent.size(), 5U);
  EXPECT_EQ(query(sent[3], "writingTonePresets"), "1");
}

TEST_F(PlatformSupportTest, ARefusedContractValueMovesTheRouteToTheLegacyContract) {
  api.on("GET", kBootstrap, [this](const RecordedRequest& request) {
    if (query(request, "contract") == "api-policy-2") return refused("contract", "enum");
    return ok(samples::body("[" + self_device() + "]", samples::kLegacyContract));
  });
  ASSERT_TRUE(read());
  EXPECT_EQ(fields().support, PlatformSupportState::LegacyReadOnly);
  EXPECT_EQ(fields().route, BootstrapRoute::LegacyContract);
  ASSERT_EQ(bootstraps().size(), 2U);

  ASSERT_TRUE(read());
  const auto sent = bootstraps();
  ASSERT_EQ(sent.size(), 3U);
  EXPECT_EQ(query(sent[2], "contract"), "api-policy-1");
  EXPECT_EQ(query(sent[2], "writingTonePresets"), std::nullopt);
}

TEST_F(PlatformSupportTest, AContractRefusalOfAnotherRuleIsTheFailure) {
  api.on("GET", kBootstrap, [](const RecordedRequest&) { return refused("contract", "format"); });
  const auto result = read();
  EXPECT_EQ(result,
            std::unexpected(testing::api_error(R"({"_tag":"ValidationFailed","field":"contract","rule":"format"})")));
  EXPECT_EQ(fields().route, BootstrapRoute::PlatformContract);
  EXPECT_EQ(fields().support, PlatformSupportState::Unknown);
  EXPECT_EQ(bootstraps().size(), 1U);
}

TEST_F(PlatformSupportTest, ALegacyFormAnswerSendsTheNextDiscoveryWithoutAQuery) {
  for (const std::string_view members : {std::string_view(), samples::kLegacyContract}) {
    support.invalidate();
    ScriptedControlApi scripted(server);
    scripted.on("GET", kBootstrap,
                [&](const RecordedRequest&) { return ok(samples::body("[" + self_device() + "]", members)); });
    const auto before = bootstraps().size();
    const auto first = read();
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->bootstrap().management_read_only());
    EXPECT_EQ(fields().support, PlatformSupportState::LegacyReadOnly);
    EXPECT_EQ(fields().route, BootstrapRoute::Plain);

    ASSERT_TRUE(read());
    const auto sent = bootstraps();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent.back().target, "/v1/bootstrap");
  }
}

TEST_F(PlatformSupportTest, AnAnswerThatDoesNotListThisDeviceAsActiveHereIsAViolation) {
  for (const auto& device : {self_device("macos", "revoked"), self_device("windows")}) {
    support.invalidate();
    ScriptedControlApi scripted(server);
    scripted.on("GET", kBootstrap,
                [&](const RecordedRequest&) { return ok(platform_answer(samples::kCapabilities, device)); });
    EXPECT_EQ(read(), std::unexpected(ClientError::protocol_violation()));
    EXPECT_NE(fields().identity, std::nullopt);
    EXPECT_EQ(fields().snapshot, std::nullopt);
    EXPECT_EQ(fields().support, PlatformSupportState::Unknown);
  }
}

TEST_F(PlatformSupportTest, AChangedIdentityInvalidatesAndTheNextDiscoveryRecordsTheNewOne) {
  answer_managed();
  ASSERT_TRUE(read());
  const auto before = fields();
  ASSERT_NE(before.identity, std::nullopt);

  // A new key under the same device id.
  ASSERT_TRUE(run(store->destroy()));
  enrol();
  EXPECT_EQ(read(), std::unexpected(kCancelled));
  EXPECT_EQ(fields().generation, before.generation + 1);
  EXPECT_EQ(fields().identity, std::nullopt);
  EXPECT_EQ(bootstraps().size(), 1U) << "the changed identity is found before any request";

  ASSERT_TRUE(read());
  ASSERT_NE(fields().identity, std::nullopt);
  EXPECT_NE(fields().identity->public_key, before.identity->public_key);
  EXPECT_EQ(fields().support, PlatformSupportState::Mixed);
}

TEST_F(PlatformSupportTest, AnInvalidationAtAnyWaitOfADiscoveryLeavesNothingOfIt) {
  enum class Point { identityState, firstIdentityRead, request, secondIdentityRead, witnessWrite };
  for (const Point point : {Point::identityState, Point::firstIdentityRead, Point::request, Point::secondIdentityRead,
                            Point::witnessWrite}) {
    SCOPED_TRACE(static_cast<int>(point));
    auto hooked = std::make_shared<HookedProvider>(provider);
    auto keyed = std::make_shared<testing::CountingKeys>(store);
    auto coordinator = PlatformSupportCoordinator::make(client, metadata(), hooked, keyed, state, runtime->handle());
    const auto invalidate = [coordinator] { coordinator.invalidate(); };
    switch (point) {
      case Point::identityState:
        hooked->before_state = invalidate;
        break;
      case Point::firstIdentityRead:
        keyed->before_identity_read(1, invalidate);
        break;
      case Point::secondIdentityRead:
        keyed->before_identity_read(2, invalidate);
        break;
      case Point::witnessWrite:
        secure->before("replace", invalidate);
        break;
      case Point::request:
        break;
    }
    // A policy the state would adopt and save: of this client's scope. Declared
    // before the scripted server, which waits for a running answer as it goes.
    const std::string policy =
        R"(,"applicationPolicy":{"revision":1,"sourceDigest":")" + std::string(64, 'a') +
        R"(","scope":{"platform":"macos","agentVersion":"1.2.3"},"rules":[)" +
        testing::cache_samples::denial(testing::cache_samples::mac("com.example.editor"), R"(["directInsert"])") + "]}";
    ScriptedControlApi scripted(server);
    scripted.on("GET", kBootstrap, [&](const RecordedRequest&) {
      if (point == Point::request) invalidate();
      return ok(platform_answer(std::string(samples::kCapabilities) + policy));
    });

    const auto g = coordinator.generation();
    EXPECT_EQ(finished(coordinator.read()), std::unexpected(kCancelled)) << static_cast<int>(point);
    // The hooks hold the coordinator, which holds their owners.
    hooked->before_state = nullptr;
    keyed->before_identity_read(0, nullptr);
    secure->clear_hooks();
    const auto left = coordinator.inner()->with_state([](State& s) {
      return std::tuple(s.generation, s.identity.has_value(), s.user_id.has_value(), s.snapshot.has_value(), s.route,
                        s.request_writing_tone_presets, s.known_revision.has_value(), s.support);
    });
    EXPECT_EQ(left, std::tuple(g + 1, false, false, false, BootstrapRoute::PlatformContract, true, false,
                               PlatformSupportState::Unknown));
    const auto adopted = state.inner()->with_state(
        [](policy::ApplicationPolicyState::Inner::State& fields) { return fields.adopted_policy.has_value(); });
    EXPECT_FALSE(adopted) << "the state adopts nothing for a superseded discovery";
  }
}

TEST_F(PlatformSupportTest, ConcurrentReadsShareOneRequestAndALaterReadSendsAnother) {
  testing::Flag release;
  api.on("GET", kBootstrap, [&](const RecordedRequest&) {
    release.wait();
    return ok(platform_answer());
  });
  testing::Running<std::optional<Result>> first(held(support.read()));
  api.wait_until([&] { return bootstraps().size() == 1; });
  testing::Running<std::optional<Result>> second(held(support.read()));
  // The second reader joins the discovery in flight before the answer comes.
  wait_for_readers(2);
  release.raise();
  const auto a = first.get().value();
  const auto b = second.get().value();
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a, b);
  EXPECT_EQ(bootstraps().size(), 1U);

  ASSERT_TRUE(read());
  EXPECT_EQ(bootstraps().size(), 2U) << "a read never answers the kept snapshot";
}

TEST_F(PlatformSupportTest, AbandoningOneOfTwoWaitingReadersCancelsTheOther) {
  api.answer_in_turn("GET", kBootstrap, {HttpReply::stalling_at(testing::Point::BeforeReply)});
  const auto g = support.generation();
  testing::Running<std::optional<Result>> first(held(support.read()));
  api.wait_until([&] { return bootstraps().size() == 1; });
  testing::Running<std::optional<Result>> second(held(support.read()));
  wait_for_readers(2);
  first.cancel();
  EXPECT_FALSE(first.get().has_value());
  EXPECT_EQ(second.get().value(), std::unexpected(kCancelled));
  EXPECT_EQ(support.generation(), g + 1);
  EXPECT_FALSE(discovery_in_flight());
}

TEST_F(PlatformSupportTest, AnInvalidationWhileReadersWaitCancelsThemBoth) {
  api.answer_in_turn("GET", kBootstrap, {HttpReply::stalling_at(testing::Point::BeforeReply)});
  testing::Running<std::optional<Result>> first(held(support.read()));
  api.wait_until([&] { return bootstraps().size() == 1; });
  testing::Running<std::optional<Result>> second(held(support.read()));
  wait_for_readers(2);
  support.invalidate();
  EXPECT_EQ(first.get().value(), std::unexpected(kCancelled));
  EXPECT_EQ(second.get().value(), std::unexpected(kCancelled));
}

TEST_F(PlatformSupportTest, AFailedDiscoveryReachesEveryReaderUnchanged) {
  testing::Flag release;
  api.on("GET", kBootstrap, [&](const RecordedRequest&) {
    release.wait();
    return ok(R"({"userId":"x"})");
  });
  testing::Running<std::optional<Result>> first(held(support.read()));
  api.wait_until([&] { return bootstraps().size() == 1; });
  testing::Running<std::optional<Result>> second(held(support.read()));
  wait_for_readers(2);
  release.raise();
  EXPECT_EQ(first.get().value(), std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(second.get().value(), std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(bootstraps().size(), 1U);
  EXPECT_EQ(fields().support, PlatformSupportState::Unknown);
}

TEST_F(PlatformSupportTest, ManagementNeedsAManagedDiscoveryOfThisGeneration) {
  EXPECT_EQ(finished(support.require_management()), std::unexpected(kInvalid));
  EXPECT_EQ(keys->identity_reads, 0);
  EXPECT_EQ(provider->tokens, 0);

  discover_managed();
  const auto g = support.generation();
  EXPECT_TRUE(finished(support.authorize_management(g)));
  EXPECT_TRUE(finished(support.authorize_scalar(7, g)));
  EXPECT_EQ(finished(support.authorize_scalar(6, g)), std::unexpected(kInvalid));
  EXPECT_EQ(finished(support.authorize_management(g + 1)), std::unexpected(kCancelled));

  // While another read's discovery is in flight nothing may be managed.
  testing::Flag release;
  api.on("GET", kBootstrap, [&](const RecordedRequest&) {
    release.wait();
    return ok(platform_answer());
  });
  testing::Running<std::optional<Result>> reading(held(support.read()));
  api.wait_until([&] { return bootstraps().size() == 2; });
  EXPECT_EQ(finished(support.require_management()), std::unexpected(kInvalid));
  release.raise();
  ASSERT_TRUE(reading.get().value());
  EXPECT_TRUE(finished(support.require_management()));
}

TEST_F(PlatformSupportTest, ASignOutOrAnotherDeviceKeyEndsManagementAndInvalidates) {
  discover_managed();
  auto g = support.generation();
  provider->signed_in = false;
  EXPECT_EQ(finished(support.authorize_management(g)), std::unexpected(kSignedOut));
  EXPECT_EQ(support.generation(), g + 1);

  provider->signed_in = true;
  discover_managed();
  g = support.generation();
  ASSERT_TRUE(run(store->destroy()));
  ASSERT_TRUE(run(store->record_enrollment(device_id('d'))));
  EXPECT_EQ(finished(support.require_management()), std::unexpected(kInvalid));
  EXPECT_EQ(support.generation(), g + 1);
}

TEST_F(PlatformSupportTest, AnIntentNeedsTheWritingTonePresetsOnlyForTheStylesTheyOffer) {
  const auto intent = [](std::string_view json) { return testing::decoded<generated::PlatformPreferenceIntent>(json); };
  const std::string app = R"("application":{"platform":"macos","bundleId":"com.example.editor"})";
  const auto remove = intent(R"({"kind":"removeAppOverride",)" + app + "}");
  const auto option = intent(R"({"kind":"setWritingStyleOption","option":"allowEmoji","value":true})");
  const auto casual = intent(R"({"kind":"setAppOverride",)" + app + R"(,"style":"casual"})");
  const auto concise = intent(R"({"kind":"setAppOverride",)" + app + R"(,"style":"concise"})");
  const auto formal = intent(R"({"kind":"setDefaultStyle","style":"formal"})");

  // No snapshot at all.
  for (const auto* free : {&remove, &option, &casual}) EXPECT_TRUE(support.require_writing_tone(*free));
  for (const auto* needing : {&concise, &formal}) {
    EXPECT_EQ(support.require_writing_tone(*needing), std::unexpected(kInvalid));
  }
  struct Row {
    std::string capabilities;
    bool offered;
  };
  for (const Row& row : {Row{std::string(samples::kCapabilities), true},
                         Row{R"(,"accountCapabilities":{"preferenceIntents":true})", false}, Row{"", false}}) {
    SCOPED_TRACE(row.capabilities);
    support.invalidate();
    ScriptedControlApi scripted(server);
    scripted.on("GET", kBootstrap, [&](const RecordedRequest&) { return ok(platform_answer(row.capabilities)); });
    ASSERT_TRUE(read());
    EXPECT_TRUE(support.require_writing_tone(casual));
    EXPECT_EQ(support.require_writing_tone(concise).has_value(), row.offered);
    EXPECT_EQ(support.require_writing_tone(formal).has_value(), row.offered);
  }
}

}  // namespace platform_support_cases
}  // namespace
}  // namespace velunor::client::policy
