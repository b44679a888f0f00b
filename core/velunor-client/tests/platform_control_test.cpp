#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "support/platform_harness.hpp"
#include "support/running.hpp"
#include "support/client_error_samples.hpp"

namespace velunor::client::policy {
namespace {
namespace platform_control_cases {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using async::Duration;
using error::ClientError;
using error::LocalFailure;
using operations::ControlOperation;
using testing::HttpReply;
using testing::RecordedRequest;
using testing::ScriptedControlApi;
using PreferencesResult = PlatformSupportCoordinator::PreferencesResult;

using testing::client_errors::kCancelled;
using testing::client_errors::kInvalid;
using testing::client_errors::kSignedOut;
constexpr std::string_view kIntents = "/v1/preferences/intents";
constexpr std::string_view kDraining = R"({"_tag":"ServiceUnavailable","reason":"draining"})";

preferences::PreferencesPatch patch_at(std::int64_t revision) {
  preferences::PreferencesPatch patch;
  patch.revision = revision;
  patch.context_enabled = false;
  return patch;
}

generated::PlatformPreferenceIntentRequest intent_at(
    std::int64_t revision,
    std::string_view command = R"({"kind":"setWritingStyleOption","option":"allowEmoji","value":true})") {
  return testing::decoded<generated::PlatformPreferenceIntentRequest>(
      R"({"command":)" + std::string(command) + R"(,"revision":)" + std::to_string(revision) + "}");
}

struct PlatformControlTest : testing::PlatformFixture {
  PreferencesResult update(std::int64_t revision) { return finished(platform.update_preferences(patch_at(revision))); }
  PreferencesResult intent(const generated::PlatformPreferenceIntentRequest& request) {
    return finished(caching.platform_preference_intent(support, request));
  }
  std::optional<generated::Preferences> cached_preferences() {
    auto read = run(cache.preferences());
    EXPECT_TRUE(read);
    if (!read || !*read) return std::nullopt;
    return (*read)->value;
  }
  // A managed discovery recorded in the cache by a bootstrap.
  void bootstrapped() {
    answer_managed();
    const auto read = finished(platform.bootstrap(false));
    ASSERT_TRUE(read) << read.error();
    ASSERT_NE(cached_preferences(), std::nullopt);
  }
};

TEST_F(PlatformControlTest, TheDebugFormNamesItsTwoParts) {
  std::ostringstream form;
  form << platform;
  EXPECT_TRUE(form.str().starts_with("PlatformControlClient { caching: CachingControlClient { control: "))
      << form.str();
  EXPECT_TRUE(form.str().ends_with(
      ", credentials: DeviceCredentials { .. } }, support: PlatformSupportCoordinator { state: Unknown, .. } }"))
      << form.str();
}

TEST_F(PlatformControlTest, AnUpdateIsAcceptedOnlyWithTheNextRevision) {
  bootstrapped();
  api.answer_in_turn("PATCH", kPreferences, {ok(samples::preferences(8))});
  const auto updated = update(7);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->revision().value(), 8);
  EXPECT_EQ(fields().known_revision, 8);
  EXPECT_EQ(cached_preferences(), *updated);
  const auto sent = api.requests("PATCH", kPreferences);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_NE(sent[0].body.find(R"("revision":7)"), std::string::npos) << sent[0].body;

  EXPECT_EQ(update(7), std::unexpected(kInvalid)) << "7 is no longer the confirmed revision";
  EXPECT_EQ(api.count("PATCH", kPreferences), 1U);
  EXPECT_EQ(cached_preferences(), *updated) << "a refused update leaves the cached preferences";

  for (const std::int64_t answered : {7, 9}) {
    SCOPED_TRACE(answered);
    api.answer_in_turn("PATCH", kPreferences, {ok(samples::preferences(answered))});
    bootstrapped();
    EXPECT_EQ(update(7), std::unexpected(ClientError::indeterminate(ControlOperation::updatePreferences)));
    EXPECT_EQ(cached_preferences(), std::nullopt);
  }
}

TEST_F(PlatformControlTest, ARevisionConflictDropsTheCachedPreferences) {
  bootstrapped();
  api.answer_in_turn("PATCH", kPreferences,
                     {HttpReply::with_status(409, R"({"_tag":"Conflict","reason":"revisionMismatch"})")});
  EXPECT_EQ(update(7), std::unexpected(testing::api_error(R"({"_tag":"Conflict","reason":"revisionMismatch"})")));
  EXPECT_EQ(cached_preferences(), std::nullopt);
}

TEST_F(PlatformControlTest, TheWritingTonePresetsAreAskedForOnlyWhenTheCapabilitiesSayTrue) {
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    support.invalidate();
    ScriptedControlApi scripted(server);
    const std::string capabilities =
        offered ? std::string(samples::kCapabilities) : R"(,"accountCapabilities":{"preferenceIntents":true})";
    scripted.on("GET", kBootstrap, [&](const RecordedRequest&) { return ok(platform_answer(capabilities)); });
    scripted.answer_in_turn("PATCH", kPreferences, {ok(samples::preferences(8))});
    scripted.answer_in_turn("POST", kIntents, {ok(samples::preferences(9))});
    ASSERT_TRUE(finished(platform.bootstrap(false)));
    ASSERT_TRUE(update(7));
    ASSERT_TRUE(intent(intent_at(8)));
    const std::optional<std::string> expected = offered ? std::optional<std::string>("1") : std::nullopt;
    EXPECT_EQ(ScriptedControlApi::query_value(scripted.requests("PATCH", kPreferences).back(), "writingTonePresets"),
              expected);
    EXPECT_EQ(ScriptedControlApi::query_value(scripted.requests("POST", kIntents).back(), "writingTonePresets"),
              expected);
    EXPECT_EQ(ScriptedControlApi::query_value(scripted.requests("POST", kIntents).back(), "contract"), "api-policy-2");
  }
}

TEST_F(PlatformControlTest, AGenerationMovedAfterTheAnswerKeepsNothing) {
  bootstrapped();
  const auto before = cached_preferences();
  api.on("PATCH", kPreferences, [this](const RecordedRequest&) {
    support.invalidate();
    return ok(samples::preferences(8));
  });
  EXPECT_EQ(update(7), std::unexpected(kCancelled));
  EXPECT_EQ(fields().known_revision, std::nullopt);
  EXPECT_EQ(cached_preferences(), before);

  bootstrapped();
  api.on("POST", kIntents, [this](const RecordedRequest&) {
    support.invalidate();
    return ok(samples::preferences(8));
  });
  EXPECT_EQ(intent(intent_at(7)), std::unexpected(kCancelled));
  EXPECT_EQ(fields().known_revision, std::nullopt);
}

TEST_F(PlatformControlTest, OnlyAProtocolViolationSwitchesIntentsOffUntilARetryFindsThemManaged) {
  bootstrapped();
  api.answer_in_turn("POST", kIntents,
                     {HttpReply::with_status(409, R"({"_tag":"Conflict","reason":"revisionMismatch"})")});
  EXPECT_FALSE(intent(intent_at(7)));
  EXPECT_FALSE(fields().intents_refused) << "another failure refuses nothing later";

  bootstrapped();
  api.answer_in_turn("POST", kIntents, {HttpReply::with_status(418, "{}")});
  EXPECT_EQ(intent(intent_at(7)), std::unexpected(ClientError::protocol_violation()));
  EXPECT_TRUE(fields().intents_refused);
  EXPECT_EQ(cached_preferences(), std::nullopt);
  EXPECT_EQ(intent(intent_at(7)), std::unexpected(kInvalid));
  EXPECT_EQ(api.count("POST", kIntents), 2U);

  // A retry keeps the refusal across its invalidation and clears it with
  // the managed answer.
  testing::Flag release;
  api.on("GET", kBootstrap, [&](const RecordedRequest&) {
    release.wait();
    return ok(platform_answer());
  });
  const auto bootstraps_before = api.count("GET", kBootstrap);
  testing::Running<std::optional<PlatformSupportCoordinator::PolicyResult>> first(held(support.retry()));
  api.wait_until([&] { return api.count("GET", kBootstrap) == bootstraps_before + 1; });
  EXPECT_TRUE(fields().intents_refused);
  const auto g = support.generation();
  testing::Running<std::optional<PlatformSupportCoordinator::PolicyResult>> second(held(support.retry()));
  wait_for_readers(2);
  release.raise();
  const auto a = first.get().value();
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(second.get().value(), a) << "the second retry joined the first";
  EXPECT_EQ(support.generation(), g);
  EXPECT_EQ(api.count("GET", kBootstrap), bootstraps_before + 1);
  EXPECT_FALSE(fields().intents_refused);
  EXPECT_EQ(fields().recovery, std::nullopt);

  api.answer_in_turn("POST", kIntents, {ok(samples::preferences(8))});
  EXPECT_TRUE(intent(intent_at(7)));
}

TEST_F(PlatformControlTest, ARevocationConfirmedAfterAnInvalidationIsCancelled) {
  discover_managed();
  const std::string path = "/v1/devices/" + device_id('d').text();
  api.on("DELETE", path, [this](const RecordedRequest&) {
    support.invalidate();
    return HttpReply::with_status(204);
  });
  EXPECT_EQ(finished(support.revoke_device(device_id('d'))), std::unexpected(kCancelled));
  EXPECT_EQ(api.count("DELETE", path), 1U);
}

TEST_F(PlatformControlTest, ASignOutBetweenRevocationAttemptsLeavesTheRetryUnsent) {
  discover_managed();
  const std::string path = "/v1/devices/" + device_id('d').text();
  api.on("DELETE", path, [this](const RecordedRequest&) {
    provider->signed_in = false;
    return HttpReply::with_status(503, std::string(kDraining));
  });
  const auto g = support.generation();
  testing::Running<std::optional<std::expected<void, ClientError>>> call(held(support.revoke_device(device_id('d'))));
  advance_once_sleeping(Duration::from_millis(250));
  EXPECT_EQ(call.get().value(), std::unexpected(kSignedOut));
  EXPECT_EQ(api.count("DELETE", path), 1U);
  EXPECT_EQ(support.generation(), g + 1);
}

}  // namespace platform_control_cases
}  // namespace
}  // namespace velunor::client::policy
