#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/cache_samples.hpp"
#include "support/platform_harness.hpp"
#include "support/running.hpp"

namespace velunor::client::cache {
namespace {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using caching_control::CachingControlClient;
using error::ClientError;
using error::LocalFailure;
using operations::ControlOperation;
using testing::HttpReply;
using testing::RecordedRequest;

ClientError proof(generated::DeviceProofRejectedReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::DeviceProofRejected(reason, std::nullopt)));
}
ClientError forbidden(generated::ForbiddenReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::Forbidden(reason, std::nullopt)));
}
ClientError conflict(std::string_view reason) {
  return testing::api_error(R"({"_tag":"Conflict","reason":")" + std::string(reason) + "\"}");
}

struct CachingControlTest : testing::PlatformFixture {
  std::filesystem::path file = files->directory() / "snapshot-cache.v1.json";

  // Preferences and a usage summary in the cache file.
  void SetUp() override {
    run(cache.record_preferences(testing::cache_samples::preferences(), cache.issue()));
    ASSERT_TRUE(run(cache.record_usage(testing::cache_samples::usage(), std::nullopt, cache.issue())));
    ASSERT_TRUE(std::filesystem::exists(file));
  }
  bool enrolled() {
    auto identity = run(store->identity());
    return identity && identity->device_id.has_value();
  }
  std::optional<generated::Preferences> cached_preferences() {
    auto read = run(cache.preferences());
    if (!read || !*read) return std::nullopt;
    return (*read)->value;
  }
  std::optional<generated::UsageSummaryResponse> cached_usage() {
    auto read = run(cache.usage());
    if (!read || !*read) return std::nullopt;
    return (*read)->value;
  }
};

TEST_F(CachingControlTest, OnlyADeviceInvalidFailureErasesTheCacheAndDestroysTheCredentials) {
  using Proof = generated::DeviceProofRejectedReason;
  using Forbid = generated::ForbiddenReason;
  struct Row {
    ClientError failure;
    bool tears_down;
  };
  const std::vector<Row> rows = {
      {proof(Proof::signatureInvalid), false},
      {proof(Proof::timestampOutOfWindow), false},
      {forbidden(Forbid::notPermitted), false},
      {ClientError::protocol_violation(), false},
      {proof(Proof::deviceRevoked), true},
      {proof(Proof::unknownDevice), true},
      {forbidden(Forbid::accountDeletionPending), true},
  };
  // The erase has finished before the key goes.
  std::optional<bool> file_at_destroy;
  keys->before_destroy([&] { file_at_destroy = std::filesystem::exists(file); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure.display());
    file_at_destroy.reset();
    const auto settled = finished(caching.settled(CachingControlClient::Result<int>(std::unexpected(row.failure))));
    EXPECT_EQ(settled, std::unexpected(row.failure));
    EXPECT_EQ(std::filesystem::exists(file), !row.tears_down);
    EXPECT_EQ(enrolled(), !row.tears_down);
    EXPECT_EQ(file_at_destroy, row.tears_down ? std::optional<bool>(false) : std::nullopt);
    if (row.tears_down) {
      enrol();
      provider->signed_in = true;
      SetUp();
    }
  }
  EXPECT_EQ(finished(caching.settled(CachingControlClient::Result<int>(5))), 5);
  EXPECT_EQ(keys->destroys, 3);
}

TEST_F(CachingControlTest, WithoutCredentialsADeviceInvalidFailureStillErases) {
  const CachingControlClient bare(client, cache, std::nullopt);
  const auto revoked = proof(generated::DeviceProofRejectedReason::deviceRevoked);
  EXPECT_EQ(finished(bare.settled(CachingControlClient::Result<int>(std::unexpected(revoked)))),
            std::unexpected(revoked));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(keys->destroys, 0);
  EXPECT_EQ(finished(bare.own_device()), std::nullopt);
}

TEST(CachingControlWithdraws, AnswersWhetherAFailureLeavesThePreferencesInDoubt) {
  using Op = ControlOperation;
  struct Row {
    ClientError failure;
    Op operation;
    bool withdraws;
  };
  const std::vector<Row> rows = {
      {ClientError::indeterminate(Op::updatePreferences), Op::updatePreferences, true},
      {ClientError::indeterminate(Op::getPreferences), Op::updatePreferences, false},
      {ClientError::indeterminate(Op::applyPreferenceIntent), Op::applyPreferenceIntent, true},
      {conflict("revisionMismatch"), Op::updatePreferences, true},
      {conflict("revisionMismatch"), Op::applyPreferenceIntent, true},
      {conflict("revisionMismatch"), Op::getPreferences, false},
      {conflict("duplicatePhrase"), Op::updatePreferences, false},
      {ClientError::protocol_violation(), Op::applyPreferenceIntent, true},
      {ClientError::protocol_violation(), Op::updatePreferences, false},
      {ClientError::cancelled(), Op::applyPreferenceIntent, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CachingControlClient::withdraws(row.failure, row.operation), row.withdraws)
        << row.failure << " for " << row.operation;
  }
}

TEST_F(CachingControlTest, AnIntentAbandonedMidCallWithdrawsTheCachedPreferences) {
  answer_managed();
  ASSERT_TRUE(finished(platform.bootstrap(false)));
  ASSERT_NE(cached_preferences(), std::nullopt);
  api.answer_in_turn("POST", "/v1/preferences/intents", {HttpReply::stalling_at(testing::Point::BeforeReply)});
  const auto request = testing::decoded<generated::PlatformPreferenceIntentRequest>(
      R"({"command":{"kind":"setWritingStyleOption","option":"allowEmoji","value":true},"revision":7})");
  testing::Running<std::optional<CachingControlClient::PreferencesResult>> call(
      held(caching.platform_preference_intent(support, request)));
  api.wait_until([&] { return api.count("POST", "/v1/preferences/intents") == 1; });
  call.cancel();
  EXPECT_FALSE(call.get().has_value());
  EXPECT_EQ(cached_preferences(), std::nullopt);
}

TEST_F(CachingControlTest, RevokingThisDeviceDestroysTheCredentialsOnlyWhenItsIdWasRead) {
  struct Row {
    bool self;
    bool id_unreadable;
    bool destroys;
  };
  for (const Row row : {Row{false, false, false}, Row{true, false, true}, Row{true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << row.self << row.id_unreadable);
    const auto id = row.self ? device_id() : device_id('d');
    testing::ScriptedControlApi scripted(server);
    scripted.answer_in_turn("DELETE", "/v1/devices/" + id.text(), {HttpReply::with_status(204)});
    auto keyed = std::make_shared<testing::CountingKeys>(store);
    if (row.id_unreadable) keyed->fail_identity(ClientError::local(LocalFailure::deviceKeyLocked));
    const CachingControlClient revoking(client, cache, credentials::DeviceCredentials(keyed, provider, cache));
    EXPECT_TRUE(finished(revoking.revoke_device(id)));
    EXPECT_EQ(keyed->destroys, row.destroys ? 1 : 0);
    EXPECT_EQ(enrolled(), !row.destroys);
    // The cache forgets this device's answers once it is revoked.
    EXPECT_EQ(std::filesystem::exists(file), !row.self);
    if (!enrolled()) enrol();
    SetUp();
  }
}

TEST_F(CachingControlTest, AFailedRevocationForgetsNothingUnlessTheDeviceIsInvalid) {
  const auto path = "/v1/devices/" + device_id('d').text();
  api.answer_in_turn("DELETE", path, {HttpReply::with_status(404, R"({"_tag":"NotFound"})")});
  EXPECT_FALSE(finished(caching.revoke_device(device_id('d'))));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(enrolled());

  api.answer_in_turn("DELETE", path,
                     {HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})")});
  EXPECT_FALSE(finished(caching.revoke_device(device_id('d'))));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(enrolled());
}

TEST_F(CachingControlTest, TheUsageSummaryIsRecordedOnlyWhenItDecodes) {
  const auto before = cached_usage();
  ASSERT_NE(before, std::nullopt);
  api.answer_in_turn("GET", "/v1/usage/summary", {HttpReply::with_status(200, R"({"period":{}})")});
  EXPECT_EQ(finished(caching.policy_usage_summary()), std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(cached_usage(), before);

  const auto fresh = testing::cache_samples::usage("2024-05-01T00:00:00Z", "2024-06-01T00:00:00Z", true, 42);
  api.answer_in_turn("GET", "/v1/usage/summary",
                     {HttpReply::with_status(200, testing::cache_samples::usage_json(
                                                      "2024-05-01T00:00:00Z", "2024-06-01T00:00:00Z", true, 42))});
  EXPECT_EQ(finished(caching.policy_usage_summary()), fresh);
  EXPECT_EQ(cached_usage(), fresh);
}

TEST_F(CachingControlTest, TheLegacyPreferencesReadAndWriteAreRecorded) {
  api.answer_in_turn("GET", kPreferences, {ok(samples::preferences(9))});
  const auto read = finished(caching.preferences());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->revision().value(), 9);
  EXPECT_EQ(cached_preferences(), *read);

  api.answer_in_turn("PATCH", kPreferences, {ok(samples::preferences(10))});
  preferences::PreferencesPatch patch;
  patch.revision = 9;
  patch.context_enabled = false;
  const auto written = finished(caching.update_preferences(patch));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(cached_preferences(), *written);
  EXPECT_EQ(api.requests("PATCH", kPreferences).at(0).target, "/v1/preferences");

  api.answer_in_turn("PATCH", kPreferences, {ok(R"({"revision":11})")});
  EXPECT_EQ(finished(caching.update_preferences(patch)),
            std::unexpected(ClientError::indeterminate(ControlOperation::updatePreferences)));
  EXPECT_EQ(cached_preferences(), std::nullopt);
}

TEST_F(CachingControlTest, AWithdrawalWhoseTurnFailsAnswersTheChangesOwnFailure) {
  preferences::PreferencesPatch patch;
  patch.revision = 9;
  patch.context_enabled = false;
  api.answer_in_turn("PATCH", kPreferences, {ok(R"({"revision":11})")});
  // The withdrawal's save is the first save of the call, and it throws.
  watched->throw_on_save = true;
  EXPECT_EQ(finished(caching.update_preferences(patch)),
            std::unexpected(ClientError::indeterminate(ControlOperation::updatePreferences)));
  EXPECT_FALSE(watched->throw_on_save) << "the withdrawal saved";
}

TEST_F(CachingControlTest, TheDebugFormNamesItsThreeFields) {
  std::ostringstream form;
  form << CachingControlClient(client, cache, std::nullopt);
  EXPECT_TRUE(form.str().starts_with("CachingControlClient { control: ControlClient {")) << form.str();
  EXPECT_TRUE(form.str().ends_with("cache: SnapshotCache { .. }, credentials: None }")) << form.str();
}

}  // namespace
}  // namespace velunor::client::cache
