#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cache_harness.hpp"

namespace velunor::client::cache {
namespace {

using namespace testing::cache_samples;
// A plain name here, since the client also has a namespace of that name.
using error::ClientError;
using error::LocalFailure;
using testing::cache_samples::preferences;

// The turn primitives over a hand-built cache, with the state mutex held as
// a turn holds it.
struct TurnTest : ::testing::Test, testing::CacheHarness {
  std::shared_ptr<SnapshotCache::Inner> inner = [this] {
    auto made = std::make_shared<SnapshotCache::Inner>(runtime->handle());
    made->store = watched;
    made->device_keys = keys;
    made->clock = wall;
    made->monotonic = monotonic;
    return made;
  }();
  std::unique_lock<std::mutex> lock{inner->state_mutex};
  Turn turn{*inner, inner->state};
  async::watch::Receiver<std::uint64_t> changes = inner->preference_watch.subscribe();
  State& state = inner->state;

  // Opened for the sample device, with an empty envelope.
  void open() {
    state.opened_device = device();
    ASSERT_TRUE(turn.recordable(inner->draw()));
  }
  bool signalled() {
    const bool changed = changes.has_changed().value_or(false);
    changes.borrow_and_update();
    return changed;
  }
  const std::optional<Stamped<generated::Preferences>>& held_preferences() { return state.envelope->preferences; }
};

TEST_F(TurnTest, RecordableRefusesStampsDrawnBeforeTheLastErase) {
  EXPECT_FALSE(turn.recordable(1)) << "not opened";
  state.opened_device = device();
  const std::uint64_t before = inner->draw();
  turn.erase();
  EXPECT_FALSE(state.opened_device);
  state.opened_device = device();
  EXPECT_FALSE(turn.recordable(before));
  EXPECT_FALSE(state.envelope);
  EXPECT_TRUE(turn.recordable(inner->draw()));
  EXPECT_EQ(state.envelope, SnapshotEnvelope::empty(device()));
}

TEST_F(TurnTest, PreferencesOfOneRevisionMustAgree) {
  open();
  turn.apply_preferences(preferences(7), 10);
  EXPECT_TRUE(signalled());
  ASSERT_TRUE(held_preferences());
  EXPECT_EQ(held_preferences()->stored_at_ms, kNow);

  // The same bytes again: kept, stored time moved forward, a change signalled.
  wall->set(kNow + 500);
  turn.apply_preferences(preferences(7), 11);
  EXPECT_EQ(held_preferences()->stored_at_ms, kNow + 500);
  EXPECT_TRUE(signalled());
  // Same time, same bytes: nothing changed, no signal.
  turn.apply_preferences(preferences(7), 12);
  EXPECT_FALSE(signalled());

  // Same revision, other bytes: the entry goes.
  turn.apply_preferences(preferences(7, "en-US"), 13);
  EXPECT_FALSE(held_preferences());
  EXPECT_FALSE(state.versions.contains(SnapshotKind::Preferences));
  EXPECT_TRUE(signalled());
}

TEST_F(TurnTest, AnOlderRevisionWinsOnlyWithALaterStamp) {
  open();
  const std::uint64_t early = inner->draw();
  turn.apply_preferences(preferences(9), inner->draw());
  const std::uint64_t applied = state.versions.at(SnapshotKind::Preferences).applied;
  // Started before the held value arrived: dropped.
  turn.apply_preferences(preferences(8), early);
  EXPECT_EQ(held_preferences()->value.revision().value(), 9);
  // Started after it arrived: taken.
  turn.apply_preferences(preferences(8), applied + 1);
  EXPECT_EQ(held_preferences()->value.revision().value(), 8);
}

TEST_F(TurnTest, UsageWithoutDisplayClearsTheHeldDisplayEvenWhenTheHeldSummaryWins) {
  open();
  inner->issued = 100;
  ASSERT_TRUE(turn.apply_usage(usage("2024-05-01T00:00:00Z", "2024-06-01T00:00:00Z", true, 10), 20));
  ASSERT_EQ(state.versions.at(SnapshotKind::Usage).applied, 101U);
  // An earlier period, started before the held value was taken in: it loses,
  // but its missing display still withdraws the held one.
  ASSERT_TRUE(turn.apply_usage(usage("2024-04-01T00:00:00Z", "2024-06-01T00:00:00Z", false, 3), 25));
  ASSERT_TRUE(state.envelope->usage);
  EXPECT_EQ(state.envelope->usage->value.period().start().text(), "2024-05-01T00:00:00Z");
  EXPECT_FALSE(state.envelope->usage->value.display());
  // A summary stamped at or before that withdrawal is ignored, display and all.
  ASSERT_TRUE(turn.apply_usage(usage(), 25));
  EXPECT_FALSE(state.envelope->usage->value.display());
  ASSERT_TRUE(turn.apply_usage(usage(), 26));
  EXPECT_TRUE(state.envelope->usage->value.display());
  // One stamped below the highest usage write so far is ignored as well.
  ASSERT_TRUE(turn.apply_usage(usage("2024-05-01T00:00:00Z", "2024-06-01T00:00:00Z", false), 24));
  EXPECT_TRUE(state.envelope->usage->value.display());
}

TEST_F(TurnTest, AnEndedUsagePeriodRemovesTheHeldEntry) {
  open();
  ASSERT_TRUE(turn.apply_usage(usage(), 20));
  ASSERT_TRUE(turn.apply_usage(usage("2024-04-01T00:00:00Z", "2024-05-01T00:00:00Z"), 21));
  EXPECT_FALSE(state.envelope->usage);
  EXPECT_FALSE(state.versions.contains(SnapshotKind::Usage));
}

TEST_F(TurnTest, RequirementsNeedAStampAboveTheWrittenOne) {
  open();
  turn.apply_requirements(requirements(2), 30);
  turn.apply_requirements(requirements(3), 30);
  EXPECT_EQ(state.envelope->protocol_requirements->value, requirements(2));
  turn.apply_requirements(requirements(2), 29);
  EXPECT_EQ(state.envelope->protocol_requirements->value, requirements(2));
  turn.apply_requirements(requirements(3), 31);
  EXPECT_EQ(state.envelope->protocol_requirements->value, requirements(3));
}

TEST_F(TurnTest, PurgeBoundariesAreExact) {
  const std::int64_t week = 604'800'000;
  const std::int64_t skew = 300'000;
  struct Case {
    std::int64_t stored_at;
    bool kept;
  };
  const std::vector<Case> cases = {
      {kNow - week, false}, {kNow - week + 1, true}, {kNow + skew, true}, {kNow + skew + 1, false}, {kNow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored_at - kNow);
    open();
    state.envelope->preferences = Stamped<generated::Preferences>{.stored_at_ms = c.stored_at, .value = preferences()};
    state.envelope->protocol_requirements =
        Stamped<generated::ProtocolRequirements>{.stored_at_ms = c.stored_at, .value = requirements()};
    state.envelope->application_policy = terminal_record(0);
    signalled();
    turn.purge();
    EXPECT_EQ(state.envelope->preferences.has_value(), c.kept);
    EXPECT_EQ(state.envelope->protocol_requirements.has_value(), c.kept);
    EXPECT_EQ(signalled(), !c.kept);
    EXPECT_TRUE(state.envelope->application_policy) << "the record never ages here";
    EXPECT_EQ(file_content().has_value(), !c.kept) << "only a purge that changed something writes";
    ASSERT_TRUE(files->erase());
  }
}

TEST_F(TurnTest, PersistKeepsOnlyWhatIsWorthKeepingAndWithinTheBound) {
  open();
  state.envelope->user_id = user();
  ASSERT_TRUE(files->save("old"));
  turn.persist();
  EXPECT_EQ(file_content(), std::nullopt) << "a device and a user alone are not written";

  state.envelope->preferences = Stamped<generated::Preferences>{.stored_at_ms = kNow, .value = preferences()};
  const std::string bytes = state.envelope->canonical_data();
  inner->max_bytes = bytes.size();
  turn.persist();
  EXPECT_EQ(file_content(), bytes);

  inner->max_bytes = bytes.size() - 1;
  signalled();
  turn.persist();
  EXPECT_EQ(file_content(), std::nullopt);
  EXPECT_FALSE(state.envelope) << "one byte over: cleared instead";
  EXPECT_TRUE(signalled());
  EXPECT_EQ(state.opened_device, device());
}

TEST_F(TurnTest, PolicyProtectionStopsClearingAndErasing) {
  open();
  state.envelope->preferences = Stamped<generated::Preferences>{.stored_at_ms = kNow, .value = preferences()};
  turn.persist();
  state.policy_protected = true;
  turn.clear();
  turn.erase();
  EXPECT_TRUE(state.envelope);
  EXPECT_TRUE(file_content());
  EXPECT_EQ(state.opened_device, device());
  ASSERT_TRUE(turn.erase_policy_checked());
  EXPECT_FALSE(state.policy_protected);
  EXPECT_FALSE(state.opened_device);
  EXPECT_FALSE(state.envelope);
  EXPECT_EQ(file_content(), std::nullopt);
}

TEST_F(TurnTest, ACheckedEraseThatCannotRemoveTheFileKeepsTheState) {
  open();
  state.envelope->preferences = Stamped<generated::Preferences>{.stored_at_ms = kNow, .value = preferences()};
  turn.persist();
  watched->fail_erase = true;
  EXPECT_EQ(turn.erase_policy_checked(), std::unexpected(ClientError::local(LocalFailure::invalidState)));
  watched->fail_erase = false;
  EXPECT_TRUE(state.envelope);
  EXPECT_TRUE(file_content());
}

TEST_F(TurnTest, APolicySaveIsBoundedAtTheLimitItself) {
  const std::string bytes = turn.policy_envelope(active_record(), device(), user()).canonical_data();
  inner->max_bytes = bytes.size();
  EXPECT_TRUE(turn.policy_record_fits(active_record(), device(), user()));
  ASSERT_TRUE(turn.save_policy_record(active_record(), device(), user()));
  EXPECT_EQ(file_content(), bytes);
  EXPECT_EQ(state.opened_device, device());

  auto bigger = active_record();
  bigger.stored_at_ms *= 10;
  EXPECT_EQ(turn.policy_envelope(bigger, device(), user()).canonical_data().size(), bytes.size() + 1);
  EXPECT_FALSE(turn.policy_record_fits(bigger, device(), user()));
  EXPECT_EQ(turn.save_policy_record(bigger, device(), user()), std::unexpected(PolicySaveFailure::TooLarge{}));
  EXPECT_EQ(file_content(), bytes);
  EXPECT_EQ(state.envelope->application_policy, active_record());
}

TEST_F(TurnTest, APolicyEnvelopeKeepsTheCachedEntriesOfTheSameDeviceAndUser) {
  open();
  state.envelope->preferences = Stamped<generated::Preferences>{.stored_at_ms = kNow, .value = preferences()};
  EXPECT_TRUE(turn.policy_envelope(terminal_record(), device(), user()).preferences);
  state.envelope->user_id = user(kOtherUserId);
  EXPECT_FALSE(turn.policy_envelope(terminal_record(), device(), user()).preferences);
  EXPECT_FALSE(turn.policy_envelope(terminal_record(), device('d'), user(kOtherUserId)).preferences);
  const auto built = turn.policy_envelope(terminal_record(), device(), user(kOtherUserId));
  EXPECT_TRUE(built.preferences);
  EXPECT_EQ(built.application_policy, terminal_record());
  EXPECT_EQ(state.envelope->application_policy, std::nullopt) << "the state is not changed";
}

}  // namespace
}  // namespace velunor::client::cache

namespace velunor::client::cache {
namespace {

using namespace testing::cache_samples;
// A plain name here, since the client also has a namespace of that name.
using testing::cache_samples::preferences;

std::expected<void, error::ClientError> record_bootstrap(Turn& turn, std::string_view user_text, std::uint64_t stamp,
                                                         std::int64_t revision = 7) {
  return turn.record_bootstrap(user(user_text), preferences(revision), usage(), requirements(), stamp);
}

TEST_F(TurnTest, ABootstrapRecordsEveryEntryForItsUser) {
  EXPECT_TRUE(record_bootstrap(turn, kUserId, inner->draw()));
  EXPECT_FALSE(state.envelope) << "not opened: nothing recorded";
  open();
  const std::uint64_t stamp = inner->draw();
  ASSERT_TRUE(record_bootstrap(turn, kUserId, stamp));
  EXPECT_EQ(state.envelope->user_id, user());
  EXPECT_TRUE(state.envelope->preferences && state.envelope->usage && state.envelope->protocol_requirements);
  auto written = SnapshotEnvelope::decode(file_content().value());
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, *state.envelope);

  // Stamped before an erase: dropped.
  turn.erase();
  open();
  ASSERT_TRUE(record_bootstrap(turn, kUserId, stamp));
  EXPECT_EQ(state.envelope, SnapshotEnvelope::empty(device()));
}

TEST_F(TurnTest, ABootstrapOfAnotherUserClearsTheCacheOrIsDroppedUnderProtection) {
  open();
  ASSERT_TRUE(record_bootstrap(turn, kUserId, inner->draw(), 9));
  ASSERT_TRUE(record_bootstrap(turn, kOtherUserId, inner->draw(), 3));
  EXPECT_EQ(state.envelope->user_id, user(kOtherUserId));
  EXPECT_EQ(state.envelope->preferences->value.revision().value(), 3) << "the other user's cache was cleared first";

  state.policy_protected = true;
  ASSERT_TRUE(record_bootstrap(turn, kUserId, inner->draw(), 9));
  EXPECT_EQ(state.envelope->user_id, user(kOtherUserId));
  EXPECT_EQ(state.envelope->preferences->value.revision().value(), 3);

  // A cached envelope without a user takes the bootstrap's without clearing.
  state.policy_protected = false;
  state.envelope->user_id.reset();
  const std::uint64_t applied = state.versions.at(SnapshotKind::Preferences).applied;
  ASSERT_TRUE(record_bootstrap(turn, kUserId, inner->draw(), 3));
  EXPECT_EQ(state.envelope->user_id, user());
  // The same preferences were confirmed, not taken anew after a clear.
  EXPECT_EQ(state.versions.at(SnapshotKind::Preferences).applied, applied);
}

}  // namespace
}  // namespace velunor::client::cache
