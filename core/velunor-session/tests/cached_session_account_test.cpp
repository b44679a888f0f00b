// The production account over the real caching and platform control clients,
// the real snapshot cache with its file in a temporary directory and the
// device credentials, against a scripted loopback control API.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/cache_samples.hpp"
#include "support/platform_harness.hpp"
#include "velunor/session/adapters/cached_session_account.hpp"

namespace velunor::session::adapters {
namespace {

namespace generated = protocol::generated;
namespace samples = client::testing::bootstrap_samples;
using async::Duration;
using client::error::ClientError;
using client::testing::HttpReply;
using client::testing::RecordedRequest;

struct CachedSessionAccountTest : client::testing::PlatformFixture {
  std::filesystem::path file = files->directory() / "snapshot-cache.v1.json";

  std::shared_ptr<CachedSessionAccount> legacy() { return CachedSessionAccount::make(caching, cache, credentials); }
  std::shared_ptr<CachedSessionAccount> platform_contract() {
    return CachedSessionAccount::make(platform, cache, credentials);
  }

  std::optional<target::HeldPreferences> evidence(CachedSessionAccount& account) {
    return finished(account.evidence());
  }
  // The preferences as the cache holds them.
  std::optional<generated::Preferences> cached() {
    auto read = run(cache.preferences());
    if (!read || !*read) return std::nullopt;
    return (*read)->value;
  }
  bool enrolled() {
    auto identity = run(store->identity());
    return identity && identity->device_id.has_value();
  }
  // Every legacy preferences read answers with this revision.
  void answer_preferences(std::int64_t revision) {
    api.on("GET", kPreferences, [revision](const RecordedRequest&) { return ok(samples::preferences(revision)); });
  }
};

ClientError proof(generated::DeviceProofRejectedReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::DeviceProofRejected(reason, std::nullopt)));
}
ClientError forbidden(generated::ForbiddenReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::Forbidden(reason, std::nullopt)));
}

TEST_F(CachedSessionAccountTest, TheDebugFormNamesOnlyTheContract) {
  EXPECT_EQ(platform_contract()->debug(), "CachedSessionAccount { client: platform, .. }");
  EXPECT_EQ(legacy()->debug(), "CachedSessionAccount { client: legacy, .. }");
}

TEST_F(CachedSessionAccountTest, EvidenceIsAgedOnlyByTheTimeSinceThisProcessStoredThePreferences) {
  const auto account = legacy();
  EXPECT_EQ(evidence(*account), std::nullopt) << "an empty cache holds no evidence";

  answer_preferences(9);
  ASSERT_TRUE(finished(account->refresh_preferences()));
  monotonic->advance(Duration::from_seconds(42));
  wall->set(client::testing::CacheHarness::kNow + 3'600'000);
  const auto stored = cached();
  ASSERT_NE(stored, std::nullopt);
  const auto held = evidence(*account);
  EXPECT_EQ(held, target::HeldPreferences::of(*stored, Duration::from_seconds(42)))
      << "the monotonic time since storing, not the wall-clock age of the entry";
  ASSERT_TRUE(std::filesystem::exists(file));

  // Another process over the same file: the preferences are there, but this
  // process never stored them.
  auto builder = client::cache::SnapshotCache::builder(watched, keys, runtime->handle());
  builder.clock(wall).monotonic(monotonic).witness(store);
  const auto reopened = CachedSessionAccount::make(caching, std::move(builder).build(), credentials);
  const auto loaded = evidence(*reopened);
  EXPECT_EQ(loaded, target::HeldPreferences::of(*stored, std::nullopt));
  ASSERT_NE(loaded, std::nullopt);
  EXPECT_FALSE(loaded->is_fresh());
}

TEST_F(CachedSessionAccountTest, ARefreshThroughEitherContractIsRecordedInTheCache) {
  struct Row {
    std::string name;
    std::function<std::shared_ptr<CachedSessionAccount>()> account;
    std::function<void()> script;
    std::string_view path;
    std::int64_t revision;
  };
  const std::vector<Row> rows = {
      {"platform", [&] { return platform_contract(); }, [&] { answer_managed(); }, kBootstrap, 7},
      {"legacy", [&] { return legacy(); }, [&] { answer_preferences(9); }, kPreferences, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(cache.erase());
    row.script();
    const auto account = row.account();
    const std::size_t before = api.count("GET", row.path);
    const auto refreshed = finished(account->refresh_preferences());
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(api.count("GET", row.path), before + 1);
    const auto held = evidence(*account);
    ASSERT_NE(held, std::nullopt);
    EXPECT_EQ(held->revision, row.revision);
    EXPECT_EQ(held->age, Duration()) << "just stored by this process";
    EXPECT_TRUE(held->is_fresh());
  }
}

TEST_F(CachedSessionAccountTest, ALegacyRefreshSignalsAChangeOnlyWhenThePreferencesChanged) {
  const auto account = legacy();
  auto changes = account->preference_changes();
  ASSERT_TRUE(changes.has_value()) << "this account always offers the change counter";
  struct Step {
    std::int64_t revision;
    bool signalled;
  };
  for (const Step step : {Step{9, true}, Step{9, false}, Step{10, true}, Step{10, false}}) {
    SCOPED_TRACE(step.revision);
    api.answer_in_turn("GET", kPreferences, {ok(samples::preferences(step.revision))});
    ASSERT_TRUE(finished(account->refresh_preferences()));
    EXPECT_EQ(changes->has_changed(), step.signalled);
    changes->borrow_and_update();
  }
}

TEST_F(CachedSessionAccountTest, ABootstrapThroughEitherContractIsRecordedInTheCache) {
  // The legacy bootstrap publishes the feature offer it read.
  auto offer = client.snippets_offer();
  api.answer_in_turn("GET", kBootstrap, {ok(legacy_answer())});
  const auto legacy_read = finished(legacy()->bootstrap());
  ASSERT_TRUE(legacy_read) << legacy_read.error();
  EXPECT_EQ(offer.has_changed(), true);
  EXPECT_EQ(client::testing::ScriptedControlApi::query_of(api.requests("GET", kBootstrap).back()), "")
      << "the plain legacy read, naming no contract";
  ASSERT_NE(cached(), std::nullopt);
  EXPECT_EQ(cached()->revision().value(), 7);

  run(cache.erase());
  answer_managed();
  const auto platform_read = finished(platform_contract()->bootstrap());
  ASSERT_TRUE(platform_read) << platform_read.error();
  ASSERT_NE(cached(), std::nullopt);
  EXPECT_EQ(cached()->revision().value(), 7);
}

TEST_F(CachedSessionAccountTest, ARefusedRefreshOrBootstrapShowingTheDeviceGoneTearsItDown) {
  const ClientError gone = proof(generated::DeviceProofRejectedReason::unknownDevice);
  const auto refused = [](const RecordedRequest&) {
    return HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})");
  };
  struct Row {
    std::string name;
    std::string_view path;
    std::function<std::expected<void, ClientError>()> call;
  };
  const std::vector<Row> rows = {
      {"legacy refresh", kPreferences, [&] { return finished(legacy()->refresh_preferences()); }},
      {"legacy bootstrap", kBootstrap, [&] { return finished(legacy()->bootstrap()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(cache.record_preferences(client::testing::cache_samples::preferences(), cache.issue()));
    ASSERT_TRUE(std::filesystem::exists(file));
    api.on("GET", row.path, refused);
    EXPECT_EQ(row.call(), std::unexpected(gone));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(enrolled());
    enrol();
    provider->signed_in = true;
  }
}

TEST_F(CachedSessionAccountTest, ObservingHandsTheErrorToTheCacheThenToTheCredentials) {
  using Proof = generated::DeviceProofRejectedReason;
  using Forbid = generated::ForbiddenReason;
  struct Row {
    ClientError failure;
    bool tears_down;
  };
  const std::vector<Row> rows = {
      {proof(Proof::signatureInvalid), false},
      {forbidden(Forbid::notPermitted), false},
      {ClientError::transport(client::error::TransportFailure::timeout), false},
      {proof(Proof::unknownDevice), true},
      {proof(Proof::principalMismatch), true},
      {proof(Proof::deviceRevoked), true},
      {forbidden(Forbid::accountDeletionPending), true},
  };
  // Credentials that leave the cache alone: the file is gone when the key
  // goes only because the cache saw the error first.
  const auto account =
      CachedSessionAccount::make(caching, cache, client::credentials::DeviceCredentials(keys, provider));
  std::optional<bool> file_at_destroy;
  keys->before_destroy([&] { file_at_destroy = std::filesystem::exists(file); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure.display());
    run(cache.record_preferences(client::testing::cache_samples::preferences(), cache.issue()));
    ASSERT_TRUE(std::filesystem::exists(file));
    file_at_destroy.reset();
    run(account->observe(row.failure));
    EXPECT_EQ(std::filesystem::exists(file), !row.tears_down);
    EXPECT_EQ(enrolled(), !row.tears_down);
    EXPECT_EQ(file_at_destroy, row.tears_down ? std::optional<bool>(false) : std::nullopt);
    if (row.tears_down) {
      enrol();
      provider->signed_in = true;
    }
  }
  EXPECT_EQ(keys->destroys, 4);
}

}  // namespace
}  // namespace velunor::session::adapters
