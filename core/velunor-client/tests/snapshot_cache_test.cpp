#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <string>
#include <vector>

#include "support/bootstrap_samples.hpp"
#include "support/cache_harness.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"

namespace velunor::client::cache {
namespace {

namespace asio = boost::asio;
using namespace testing::cache_samples;
// A plain name here, since the client also has a namespace of that name.
using testing::cache_samples::preferences;
namespace answers = testing::bootstrap_samples;
using error::ClientError;
using error::LocalFailure;
using identity::WitnessState;

struct SnapshotCacheTest : ::testing::Test, testing::CacheHarness {
  SnapshotCache cache = make_cache();

  std::optional<generated::DeviceId> opened() { return run(cache.opened()); }
  std::optional<CachedSnapshot<generated::Preferences>> cached_preferences() {
    auto read = run(cache.preferences());
    EXPECT_TRUE(read);
    return read ? *read : std::nullopt;
  }
  void record(generated::Preferences value, std::optional<std::uint64_t> stamp = std::nullopt) {
    run(cache.record_preferences(std::move(value), stamp ? *stamp : cache.issue()));
  }
  SnapshotEnvelope stored(std::optional<SnapshotEnvelope> envelope = std::nullopt) {
    SnapshotEnvelope out = envelope ? *envelope : SnapshotEnvelope::empty(device());
    out.user_id = user();
    out.preferences = Stamped<generated::Preferences>{.stored_at_ms = kNow - 1000, .value = preferences()};
    return out;
  }
};

TEST_F(SnapshotCacheTest, AnAnswerStampedBeforeAnEraseNeverComesBack) {
  enroll();
  const std::uint64_t before = cache.issue();
  EXPECT_EQ(opened(), device());
  run(cache.erase());
  record(preferences(), before);
  EXPECT_EQ(cached_preferences(), std::nullopt);
  EXPECT_EQ(file_content(), std::nullopt);
  const std::uint64_t after = cache.issue();
  EXPECT_GT(after, before + 1) << "the erase drew from the same counter";
  record(preferences(), after);
  auto held = cached_preferences();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->value, preferences());
  EXPECT_EQ(held->stored_at_ms, kNow);
  EXPECT_EQ(held->held_for, async::Duration::zero());
  auto envelope = SnapshotEnvelope::decode(*file_content());
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->device_id, device());
  EXPECT_EQ(envelope->preferences->value, preferences());
}

TEST_F(SnapshotCacheTest, BindsToTheEnrolledDeviceOnly) {
  // Not enrolled: nothing, and an unprotected file goes.
  write_envelope(stored());
  EXPECT_EQ(opened(), std::nullopt);
  EXPECT_EQ(file_content(), std::nullopt);

  // Enrolled as another device than the file's: opened with nothing cached,
  // the file erased.
  enroll(device('d'));
  write_envelope(stored());
  auto other = make_cache();
  EXPECT_EQ(run(other.opened()), device('d'));
  EXPECT_EQ(run(other.preferences()).value(), std::nullopt);
  EXPECT_EQ(file_content(), std::nullopt);

  // The same, but the file holds a policy record: kept, and nothing answered.
  auto with_policy = stored();
  with_policy.application_policy = active_record();
  write_envelope(with_policy);
  auto protected_cache = make_cache();
  EXPECT_EQ(run(protected_cache.opened()), std::nullopt);
  EXPECT_EQ(file_content(), with_policy.canonical_data());
}

TEST_F(SnapshotCacheTest, AValueFromTheFileHasNoHeldTimeUntilAWriteRefreshesIt) {
  enroll();
  write_envelope(stored());
  auto from_file = cached_preferences();
  ASSERT_TRUE(from_file);
  EXPECT_EQ(from_file->held_for, std::nullopt);
  EXPECT_EQ(from_file->age, async::Duration::from_millis(1000));
  // The same value again confirms it: stored now, held from now.
  record(preferences());
  monotonic->advance(async::Duration::from_seconds(5));
  auto refreshed = cached_preferences();
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->stored_at_ms, kNow);
  EXPECT_EQ(refreshed->held_for, async::Duration::from_seconds(5));
  EXPECT_EQ(refreshed->age, async::Duration::zero());
}

TEST_F(SnapshotCacheTest, TwoBindsAtOnceReadTheIdentityOnce) {
  enroll();
  write_envelope(stored());
  auto first = asio::co_spawn(runtime->handle().executor(), cache.opened(), asio::use_future);
  auto second = asio::co_spawn(runtime->handle().executor(), cache.opened(), asio::use_future);
  EXPECT_EQ(first.get(), device());
  EXPECT_EQ(second.get(), device());
  EXPECT_EQ(keys->identity_reads.load(), 1);
  EXPECT_EQ(opened(), device());
  EXPECT_EQ(keys->identity_reads.load(), 1);
}

TEST_F(SnapshotCacheTest, AFailedIdentityReadLeavesTheCacheUnopenedForTheNextTry) {
  enroll();
  auto locked = fresh_store();
  secure->fail_next("load", identity::SecureStoreFailure::Locked);
  auto cache_over_locked = make_cache(locked, false);
  EXPECT_EQ(run(cache_over_locked.opened()), std::nullopt);
  EXPECT_EQ(run(cache_over_locked.opened()), device());
}

TEST_F(SnapshotCacheTest, AFailedWitnessReadSkipsTheIdentityAndBindsLater) {
  enroll();
  auto witness_store = fresh_store();
  secure->fail_next("load", identity::SecureStoreFailure::Locked);
  auto builder = SnapshotCache::builder(watched, keys, runtime->handle());
  builder.clock(wall).monotonic(monotonic).witness(witness_store);
  auto locked = std::move(builder).build();
  EXPECT_EQ(run(locked.opened()), std::nullopt);
  EXPECT_EQ(keys->identity_reads.load(), 0);
  EXPECT_EQ(run(locked.opened()), device());
  EXPECT_EQ(keys->identity_reads.load(), 1);
}

// The sample bootstrap of the answers' user, in the legacy or the platform form.
snapshots::BootstrapSnapshot bootstrap(bool platform_form) {
  auto made = platform_form
                  ? snapshots::BootstrapSnapshot::from_platform(
                        decoded<generated::PlatformBootstrapResponse>(answers::platform()))
                  : snapshots::BootstrapSnapshot::from_legacy(decoded<generated::BootstrapResponse>(answers::legacy()));
  EXPECT_TRUE(made) << made.error();
  return std::move(*made);
}

TEST_F(SnapshotCacheTest, ABootstrapOfEitherFormIsRecordedAndReadBack) {
  struct Case {
    const char* name;
    bool platform_form;
    // What the caller wants the summary to carry, whatever the answer's own.
    std::optional<generated::UsageDisplay> display;
  };
  const std::vector<Case> cases = {
      {"legacy, with the caller's display", false, usage_display(4)},
      {"platform, without a display", true, std::nullopt},
  };
  enroll();
  // The file holds another user's newer preferences: the first bootstrap
  // replaces them rather than merging.
  auto others = stored();
  others.preferences->value = preferences(9);
  write_envelope(others);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto snapshot = bootstrap(c.platform_form);
    const auto& answer = snapshot.answer();
    const auto answered_usage = std::visit([](const auto& form) { return form.usage(); }, answer);
    ASSERT_TRUE(run(cache.record_bootstrap(snapshot, cache.issue(), c.display)));

    auto held = cached_preferences();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value, snapshot.preferences());
    auto summary = run(cache.usage());
    ASSERT_TRUE(summary && *summary);
    EXPECT_EQ((*summary)->value.period(), answered_usage.period());
    EXPECT_EQ((*summary)->value.entries(), answered_usage.entries());
    EXPECT_EQ((*summary)->value.display(), c.display);
    auto envelope = SnapshotEnvelope::decode(file_content().value());
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->user_id, user(answers::kUserId));
    EXPECT_EQ(envelope->preferences->value, snapshot.preferences());
    ASSERT_TRUE(envelope->protocol_requirements);
    EXPECT_EQ(envelope->protocol_requirements->value,
              std::visit([](const auto& form) { return form.protocol(); }, answer));
  }
}

TEST_F(SnapshotCacheTest, AProtectedCacheDropsABootstrapOfAnotherUser) {
  enroll();
  ASSERT_TRUE(run(cache.save_policy_record(active_record(), device(), user())));
  const auto saved = file_content();
  EXPECT_TRUE(run(cache.record_bootstrap(bootstrap(false), cache.issue(), usage_display())));
  EXPECT_EQ(file_content(), saved);
  EXPECT_EQ(cached_preferences(), std::nullopt);

  // The record's own user still records, beside the record.
  ASSERT_TRUE(run(cache.save_policy_record(active_record(), device(), user(answers::kUserId))));
  ASSERT_TRUE(run(cache.record_bootstrap(bootstrap(true), cache.issue(), usage_display())));
  auto envelope = SnapshotEnvelope::decode(file_content().value());
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->application_policy, active_record());
  EXPECT_EQ(envelope->user_id, user(answers::kUserId));
  EXPECT_TRUE(envelope->preferences);
  EXPECT_TRUE(envelope->usage);
}

TEST_F(SnapshotCacheTest, AProtectedCacheAnswersNothingWithoutAnEnvelopeAndIgnoresErase) {
  enroll();
  witness(WitnessState::committed);
  EXPECT_EQ(opened(), std::nullopt);
  record(preferences());
  EXPECT_EQ(cached_preferences(), std::nullopt);

  ASSERT_TRUE(run(cache.save_policy_record(active_record(), device(), user())));
  EXPECT_EQ(opened(), device());
  const auto saved = file_content();
  run(cache.erase());
  run(cache.observe(ClientError::api(
      generated::ApiError(generated::Forbidden(generated::ForbiddenReason::accountDeletionPending, std::nullopt)))));
  EXPECT_EQ(file_content(), saved);
  EXPECT_EQ(opened(), device());

  ASSERT_TRUE(run(cache.erase_policy_checked()));
  EXPECT_FALSE(std::filesystem::exists(files->directory()));
  // The witness still says committed, so the next bind is protected again.
  EXPECT_EQ(opened(), std::nullopt);
}

TEST_F(SnapshotCacheTest, AnInactiveWitnessLeavesTheCacheUnprotected) {
  enroll();
  witness(WitnessState::inactive);
  EXPECT_EQ(opened(), device());
  record(preferences());
  run(cache.erase());
  EXPECT_EQ(file_content(), std::nullopt);
}

TEST_F(SnapshotCacheTest, ObserveErasesOnlyForAnInvalidDevice) {
  using generated::DeviceProofRejectedReason;
  auto proof = [](DeviceProofRejectedReason::Case reason) {
    return ClientError::api(generated::ApiError(generated::DeviceProofRejected(reason, std::nullopt)));
  };
  auto forbidden = [](generated::ForbiddenReason::Case reason) {
    return ClientError::api(generated::ApiError(generated::Forbidden(reason, std::nullopt)));
  };
  struct Case {
    ClientError failure;
    bool erases;
  };
  const std::vector<Case> cases = {
      {proof(DeviceProofRejectedReason::unknownDevice), true},
      {proof(DeviceProofRejectedReason::principalMismatch), true},
      {proof(DeviceProofRejectedReason::deviceRevoked), true},
      {forbidden(generated::ForbiddenReason::accountDeletionPending), true},
      {proof(DeviceProofRejectedReason::signatureInvalid), false},
      {proof(DeviceProofRejectedReason::nonceReused), false},
      {proof(DeviceProofRejectedReason::keyboardKeyRevoked), false},
      {forbidden(generated::ForbiddenReason::notPermitted), false},
      {ClientError::local(LocalFailure::notEnrolled), false},
      {ClientError::protocol_violation(), false},
      {ClientError::cancelled(), false},
      {ClientError::transport(error::TransportFailure::unavailable), false},
  };
  enroll();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.display());
    record(preferences());
    ASSERT_TRUE(file_content());
    run(cache.observe(c.failure));
    EXPECT_EQ(file_content().has_value(), !c.erases);
    EXPECT_EQ(cached_preferences().has_value(), !c.erases);
  }
}

TEST_F(SnapshotCacheTest, RevokedErasesOnlyForTheOpenedDevice) {
  enroll();
  record(preferences());
  run(cache.revoked(device('d')));
  EXPECT_TRUE(cached_preferences());
  run(cache.revoked(device()));
  EXPECT_EQ(file_content(), std::nullopt);
}

TEST_F(SnapshotCacheTest, WithdrawnPreferencesGoAtOnceOrWithTheFileAdoptedLater) {
  enroll();
  write_envelope(stored());
  // Before the cache is opened: the file's preferences are dropped on adoption.
  cache.withdraw_preferences();
  EXPECT_EQ(opened(), device());
  EXPECT_EQ(cached_preferences(), std::nullopt);
  EXPECT_EQ(file_content(), std::nullopt) << "nothing else was left to keep";

  // After: gone at once, listeners told, the file rewritten without them.
  auto usage_envelope = stored();
  usage_envelope.usage = Stamped<generated::UsageSummaryResponse>{.stored_at_ms = kNow, .value = usage()};
  write_envelope(usage_envelope);
  auto opened_cache = make_cache();
  ASSERT_TRUE(run(opened_cache.preferences()).value());
  auto changes = opened_cache.preference_changes();
  std::promise<void> written;
  watched->after_save = [&written] { written.set_value(); };
  opened_cache.withdraw_preferences();
  EXPECT_EQ(changes.has_changed(), true);
  EXPECT_EQ(run(opened_cache.preferences()).value(), std::nullopt);
  // The write nobody awaits.
  written.get_future().get();
  watched->after_save = nullptr;
  auto rewritten = SnapshotEnvelope::decode(file_content().value());
  ASSERT_TRUE(rewritten);
  EXPECT_FALSE(rewritten->preferences);
  EXPECT_TRUE(rewritten->usage);
}

TEST_F(SnapshotCacheTest, AReceiverReportsOnlySignalsAfterItWasMade) {
  enroll();
  record(preferences(7));
  auto changes = cache.preference_changes();
  EXPECT_EQ(changes.has_changed(), false);
  record(preferences(8));
  EXPECT_EQ(changes.has_changed(), true);
}

TEST_F(SnapshotCacheTest, APolicySaveReadBackDifferentlyKeepsThePreviousEnvelope) {
  enroll();
  ASSERT_TRUE(run(cache.save_policy_record(active_record(), device(), user())));
  watched->alter_load = [](std::optional<std::string>& bytes) {
    if (bytes) bytes->back() = ' ';
  };
  auto later = active_record();
  later.stored_at_ms += 5;
  EXPECT_EQ(
      run(cache.save_policy_record(later, device(), user())),
      std::unexpected(PolicySaveFailure(PolicySaveFailure::Client{ClientError::local(LocalFailure::invalidInput)})));
  watched->alter_load = nullptr;
  // The file holds the new bytes, but the cache kept the envelope it had
  // adopted, as the next write shows.
  EXPECT_EQ(SnapshotEnvelope::decode(file_content().value())->application_policy, later);
  record(preferences());
  auto rewritten = SnapshotEnvelope::decode(file_content().value());
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->application_policy, active_record());
  EXPECT_TRUE(rewritten->preferences);
}

TEST_F(SnapshotCacheTest, ARecordBreakingAnInvariantIsNeverSaved) {
  enroll();
  auto broken = active_record();
  broken.accepted.reset();
  EXPECT_EQ(
      run(cache.save_policy_record(broken, device(), user())),
      std::unexpected(PolicySaveFailure(PolicySaveFailure::Client{ClientError::local(LocalFailure::invalidInput)})));
  EXPECT_EQ(file_content(), std::nullopt);
}

TEST_F(SnapshotCacheTest, LoadingThePolicyEnvelope) {
  enroll();
  // No file.
  EXPECT_EQ(run(cache.load_policy_envelope(false, device())).value(), std::nullopt);
  // A file of this device without a record: adopted.
  write_envelope(stored());
  auto adopted = run(cache.load_policy_envelope(false, device()));
  ASSERT_TRUE(adopted && *adopted);
  EXPECT_EQ(opened(), device());
  // Of another device and unprotected: erased.
  write_envelope(stored(SnapshotEnvelope::empty(device('d'))));
  EXPECT_EQ(run(cache.load_policy_envelope(false, device())).value(), std::nullopt);
  EXPECT_EQ(file_content(), std::nullopt);
  // Of another device, protected: answered, not adopted, kept.
  auto foreign = stored(SnapshotEnvelope::empty(device('d')));
  foreign.application_policy = terminal_record();
  write_envelope(foreign);
  EXPECT_EQ(run(cache.load_policy_envelope(false, device())).value(), foreign);
  EXPECT_EQ(file_content(), foreign.canonical_data());
  // Protected, but the file is open to others.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(run(cache.load_policy_envelope(true, device('d'))),
            std::unexpected(ClientError::local(LocalFailure::invalidState)));
  // A file the reader refuses stays as it is.
  const std::string refused = R"({"deviceId":"x"})";
  ASSERT_TRUE(files->save(refused));
  EXPECT_EQ(run(cache.load_policy_envelope(true, device())),
            std::unexpected(ClientError::local(LocalFailure::invalidInput)));
  EXPECT_EQ(file_content(), refused);
}

TEST_F(SnapshotCacheTest, AFaultingTurnReachesItsCallerAndLeavesTheStateUsable) {
  enroll();
  watched->throw_on_save = true;
  EXPECT_THROW(record(preferences()), std::runtime_error);
  // The next turn runs, and sees the preferences the faulting turn applied.
  auto held = cached_preferences();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->value, preferences());
  EXPECT_EQ(file_content(), std::nullopt);
  record(preferences(8));
  EXPECT_TRUE(file_content());
}

TEST_F(SnapshotCacheTest, ConcurrentRecordsErasesAndStampsNeverBringErasedAnswersBack) {
  enroll();
  EXPECT_EQ(opened(), device());
  constexpr int kRounds = 40;
  std::vector<std::future<void>> tasks;
  for (int i = 0; i < kRounds; ++i) {
    const std::uint64_t stamp = cache.issue();
    auto recording = [](SnapshotCache c, std::int64_t revision, std::uint64_t s) -> asio::awaitable<void> {
      auto writing = c.record_preferences(preferences(revision), s);
      co_await std::move(writing);
    };
    tasks.push_back(asio::co_spawn(runtime->handle().executor(), recording(cache, i + 1, stamp), asio::use_future));
    if (i % 7 == 3) {
      tasks.push_back(asio::co_spawn(runtime->handle().executor(), cache.erase(), asio::use_future));
    }
  }
  for (auto& task : tasks) task.get();
  // After a last erase, nothing stamped before it is visible, wherever it landed.
  const std::uint64_t before_last = cache.issue();
  run(cache.erase());
  record(preferences(1), before_last);
  EXPECT_EQ(cached_preferences(), std::nullopt);
  EXPECT_EQ(file_content(), std::nullopt);
  EXPECT_EQ(watched->most_at_once.load(), 1);
}

}  // namespace
}  // namespace velunor::client::cache
