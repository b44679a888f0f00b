#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/reliability_queue_harness.hpp"
#include "velunor/client/reliability/queue_core.hpp"
#include "velunor/client/upload_queue/back_off.hpp"

namespace velunor::client::reliability::queue {
namespace {

namespace queue_testing = reliability_queue_testing;
namespace generated = protocol::generated;
using async::Duration;
using error::ClientError;
using protocol::generated::ReliabilityEvent;
using protocol::generated::ReliabilityEventOutcome;
using Command = ReliabilityQueueCommand;

constexpr std::string_view kCoreDevice = "device-1";
const auto kGone = std::unexpected(ClientError::cancelled());

ClientError api(std::string_view body) {
  auto parsed = protocol::json::scanner::parse(body);
  auto error = generated::ApiError::decode(*parsed, {}, protocol::runtime::Context{});
  EXPECT_TRUE(error) << body;
  return ClientError::api(*error);
}

ReliabilityStamp stamp(std::uint64_t generation = 0, std::string_view device = kCoreDevice) {
  return ReliabilityStamp{std::string(device), generation};
}

Command enqueue(ReliabilityEvent event, bool held = false, std::uint64_t generation = 0) {
  return Command::Enqueue{std::move(event), held, stamp(generation), false};
}

struct CoreTest : ::testing::Test {
  std::shared_ptr<queue_testing::FlakyStore> store = std::make_shared<queue_testing::FlakyStore>();
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestWallClock> wall =
      std::make_shared<async::TestWallClock>(queue_testing::recorded_ms() + 60000);
  ReliabilityQueueSettings settings = queue_testing::test_settings();
  std::optional<Core> made;

  Core& core() {
    if (!made) made.emplace(store, clock, wall, queue_testing::test_facts(), settings);
    return *made;
  }
  ReliabilityQueueInspection state() { return core().inspection(); }
  void apply(Command command) {
    auto after = core().apply(std::move(command));
    if (after) after();
  }
  void fill(std::uint64_t from, std::uint64_t count, bool held = false) {
    for (std::uint64_t n = from; n < from + count; ++n) apply(enqueue(queue_testing::attempt(n), held));
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& entry : state().entries) {
      out.push_back(std::visit([](const auto& e) { return e.event_id().text(); }, entry.event.value()));
    }
    return out;
  }

  // One delivery through every step, answered with `outcome` (one
  // "accepted" per event when none is given); the batch sent.
  std::vector<ReliabilityEvent> deliver(std::optional<SubmitResult> outcome = std::nullopt) {
    const std::uint64_t epoch = core().start_delivery();
    const StoredDeviceResult device = std::optional<std::string>(kCoreDevice);
    auto batch = core().take_send(epoch, device);
    if (!batch) return {};
    auto version = core().negotiated(epoch, *batch, DiagnosticVersionResult(3));
    EXPECT_TRUE(version);
    auto packed = core().take_outgoing(epoch, *batch, *version, std::string(kCoreDevice), device);
    EXPECT_TRUE(packed);
    if (!outcome) outcome = ReliabilityOutcomes(batch->size(), ReliabilityEventOutcome::accepted);
    core().answered(epoch, *batch, *outcome);
    return *batch;
  }
};

TEST(ReliabilityQueueFactsTest, ClampsBuildAndOperatingSystemVersion) {
  struct Row {
    std::int64_t build, os, want_build, want_os;
  };
  for (const Row r : {Row{0, 13, 1, 14}, Row{3000000000, 120, 2147483647, 99}, Row{42, 15, 42, 15}}) {
    const auto facts = ReliabilityQueueFacts::make("1.0.0", r.build, generated::ReliabilityChannel::beta, r.os);
    EXPECT_EQ(facts.build, r.want_build);
    EXPECT_EQ(facts.os_major, r.want_os);
  }
}

TEST_F(CoreTest, GenerationsOrderTheCommands) {
  apply(Command::Scope{stamp(1), 1});
  fill(1, 2);
  ASSERT_EQ(state().entries.size(), 0U) << "generation 0 is older than the scope's 1";
  apply(Command::Enqueue{queue_testing::attempt(1), false, stamp(1), false});
  apply(Command::DropMarker{"x", 5, false});
  EXPECT_EQ(state().entries.size(), 1U) << "a drop never erases";
  EXPECT_EQ(state().generation, 1U);

  apply(Command::Clear{1, ReliabilityQueueClear::SwitchOff});
  EXPECT_EQ(state().entries.size(), 1U) << "a clear at an equal generation erases nothing";
  EXPECT_TRUE(state().switched_off);
  apply(Command::SwitchedOn{});
  EXPECT_FALSE(state().switched_off);

  const int erases = store->erases;
  apply(Command::Enqueue{queue_testing::attempt(2), false, stamp(2), false});
  EXPECT_EQ(queue_testing::FlakyStore::Read(store->load_queue(SIZE_MAX)).index(), 0U);
  EXPECT_EQ(ids(), std::vector<std::string>{queue_testing::uuid_of(2)}) << "a higher generation erases first";
  EXPECT_EQ(store->erases, erases + 1);
  EXPECT_EQ(state().generation, 2U);
}

TEST_F(CoreTest, AdmissionCapsExpiryAndDuplicates) {
  fill(1, 51, true);
  auto after = state();
  EXPECT_EQ(after.entries.size(), 50U);
  EXPECT_EQ(after.entries.front().encoded.find(queue_testing::uuid_of(1)), std::string::npos)
      << "the oldest held one went";
  EXPECT_EQ(after.counters.overflow_dropped, 1U);

  fill(100, 451);
  after = state();
  EXPECT_EQ(after.entries.size(), 500U);
  EXPECT_EQ(after.counters.overflow_dropped, 2U);
  EXPECT_NE(after.entries.front().encoded.find(queue_testing::uuid_of(3)), std::string::npos)
      << "the oldest of all went";

  apply(enqueue(queue_testing::attempt(600)));
  apply(enqueue(queue_testing::attempt(600)));
  EXPECT_EQ(state().counters.overflow_dropped, 3U) << "one admission, one duplicate left alone";

  const std::int64_t week = 604800000;
  apply(enqueue(queue_testing::attempt(700, queue_testing::instant_text(wall->epoch_milliseconds() - week - 1000))));
  EXPECT_EQ(state().counters.expired_dropped, 1U);
  apply(enqueue(queue_testing::attempt(701, queue_testing::instant_text(wall->epoch_milliseconds() - week))));
  EXPECT_EQ(state().counters.expired_dropped, 1U) << "exactly seven days is still young enough";
}

TEST_F(CoreTest, AnOversizedDiagnosticIsFittedOnAdmissionAndCountedOnceInTheReport) {
  apply(Command::Scope{stamp(), 0});
  apply(enqueue(
      reliability_samples::event_of(queue_testing::with_id(reliability_samples::attempt_with_diagnostic(2, 8), 1))));
  const auto entry = state().entries.at(0);
  EXPECT_LE(entry.encoded.size(), 2048U);
  EXPECT_NE(entry.encoded.find("\"truncated\""), std::string::npos);
  const auto sent = deliver();
  ASSERT_EQ(sent.size(), 2U);
  const auto& report = std::get<generated::ReliabilityQueueHealthEvent>(sent.front().value());
  EXPECT_EQ(report.diagnostic_trimmed(), std::optional<std::int64_t>(1));
}

TEST_F(CoreTest, WakeUpsFollowTheFirstDelayTheBatchIntervalAndTheBacklog) {
  fill(1, 49);
  EXPECT_EQ(core().effects(), upload_queue::Effects{}) << "nothing is planned without a scope";
  apply(Command::Scope{stamp(), 0});
  ASSERT_TRUE(core().effects().wake);
  EXPECT_EQ(core().effects().wake->delay, Duration::from_seconds(10));

  clock->advance(Duration::from_seconds(10));
  core().timer_fired(core().effects().wake->generation);
  EXPECT_TRUE(core().effects().deliver);
  EXPECT_EQ(deliver().size(), 49U);

  fill(100, 49);
  EXPECT_EQ(core().effects().wake->delay, Duration::from_seconds(30));
  apply(enqueue(queue_testing::attempt(200)));
  EXPECT_EQ(core().effects().wake->delay, Duration::from_seconds(2)) << "fifty waiting: the backlog interval";

  const std::uint64_t armed = core().effects().wake->generation;
  core().timer_fired(armed + 7);
  EXPECT_EQ(core().effects().wake->generation, armed) << "a replaced timer changes nothing";
}

TEST_F(CoreTest, NothingIsPlannedWhileBlocked) {
  fill(1, 3);
  struct Row {
    const char* why;
    Command (*command)();
  };
  const Row rows[] = {
      {"busy", [] { return Command(Command::Busy{true}); }},
      {"switched off",
       [] {
         return Command(Command::Clear{0, ReliabilityQueueClear::SwitchOff});
       }},
      {"no scope",
       [] {
         return Command(Command::Scope{std::nullopt, 0});
       }},
  };
  for (const Row& row : rows) {
    made.reset();
    store = std::make_shared<queue_testing::FlakyStore>();
    fill(1, 3);
    apply(Command::Scope{stamp(), 0});
    ASSERT_TRUE(core().effects().wake);
    apply(row.command());
    // A wake-up armed before may still fire; it plans nothing.
    if (const auto armed = core().effects().wake) {
      clock->advance(armed->delay);
      core().timer_fired(armed->generation);
    }
    EXPECT_EQ(core().effects(), upload_queue::Effects{}) << row.why;
  }
}

TEST(ReliabilityBackOffTest, BoundsByStreakAndServerWaitClamps) {
  const auto bounds = [](std::uint32_t streak) {
    const auto low = upload_queue::back_off_delay(streak, Duration::from_seconds(30), Duration::from_seconds(1800),
                                                  [](double lo, double) { return lo; });
    const auto high = upload_queue::back_off_delay(streak, Duration::from_seconds(30), Duration::from_seconds(1800),
                                                   [](double, double hi) { return hi; });
    return std::pair(low.seconds(), high.seconds());
  };
  using Bounds = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(bounds(0), Bounds(15, 30));
  EXPECT_EQ(bounds(5), Bounds(480, 960));
  EXPECT_EQ(bounds(6), Bounds(900, 1800));
  EXPECT_EQ(bounds(16), Bounds(900, 1800));
  const Duration min = Duration::from_seconds(30), max = Duration::from_seconds(7200);
  EXPECT_EQ(upload_queue::server_wait(std::nullopt, min, max), Duration::from_seconds(60));
  EXPECT_EQ(upload_queue::server_wait(10, min, max), min);
  EXPECT_EQ(upload_queue::server_wait(-5, min, max), min);
  EXPECT_EQ(upload_queue::server_wait(3 * 3600 * 1000, min, max), max);
  EXPECT_EQ(upload_queue::server_wait(90000, min, max), Duration::from_seconds(90));
}

TEST(UploadWakePlanTest, AnArmedWakeUpIsOnlyReplacedByAnEarlierOne) {
  upload_queue::WakePlan plan;
  plan.plan(Duration::from_seconds(10), Duration::zero());
  const auto first = *plan.wake;
  plan.plan(Duration::from_seconds(20), Duration::from_seconds(1));
  EXPECT_EQ(*plan.wake, first);
  plan.plan(Duration::from_seconds(5), Duration::from_seconds(1));
  EXPECT_EQ(plan.wake->generation, first.generation + 1);
  EXPECT_EQ(plan.wake->delay, Duration::from_seconds(4));
  plan.plan(Duration::from_seconds(1), Duration::from_seconds(1));
  EXPECT_FALSE(plan.wake);
  EXPECT_TRUE(plan.deliver_requested && plan.sending);
}

TEST_F(CoreTest, EveryFailureKindTakesItsAction) {
  struct Row {
    const char* why;
    ClientError error;
    std::size_t entries_left;
    bool outage, backoff, not_permitted;
    std::uint64_t rejected;
  };
  const Row rows[] = {
      {"unauthenticated", api(R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"), 2, true, false, false, 0},
      {"revoked", api(R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"), 0, false, false, false, 0},
      {"bad proof", api(R"({"_tag":"DeviceProofRejected","reason":"malformedProof"})"), 2, true, false, false, 0},
      {"not permitted", api(R"({"_tag":"Forbidden","reason":"notPermitted"})"), 0, false, false, true, 0},
      {"deletion", api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"), 0, false, false, false, 0},
      {"invalid", api(R"({"_tag":"ValidationFailed","field":"events","rule":"required"})"), 0, false, false, false, 2},
      {"too large", api(R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10})"), 0, false, false, false, 2},
      {"internal", api(R"({"_tag":"InternalError"})"), 2, false, true, false, 0},
      {"unavailable", api(R"({"_tag":"ServiceUnavailable","reason":"draining"})"), 2, false, true, false, 0},
      {"not enrolled", ClientError::local(error::LocalFailure::notEnrolled), 2, false, false, false, 0},
      {"locked", ClientError::local(error::LocalFailure::deviceKeyLocked), 2, true, false, false, 0},
      {"bad input", ClientError::local(error::LocalFailure::invalidInput), 2, false, true, false, 0},
      {"identity", ClientError::identity(error::IdentityFailure::offline), 2, true, false, false, 0},
      {"cancelled", ClientError::cancelled(), 2, false, true, false, 0},
      {"violation", ClientError::protocol_violation(), 2, false, true, false, 0},
  };
  for (const Row& row : rows) {
    made.reset();
    store = std::make_shared<queue_testing::FlakyStore>();
    apply(Command::Scope{stamp(), 0});
    fill(1, 2);
    deliver(SubmitResult(std::unexpected(row.error)));
    const auto after = state();
    EXPECT_EQ(after.entries.size(), row.entries_left) << row.why;
    EXPECT_EQ(after.outage_until.has_value(), row.outage) << row.why;
    EXPECT_EQ(after.backoff_until.has_value(), row.backoff) << row.why;
    EXPECT_EQ(after.not_permitted, row.not_permitted) << row.why;
    EXPECT_EQ(after.counters.upload_rejected, row.rejected) << row.why;
  }
}

TEST_F(CoreTest, AServerWaitOutlastsConnectivityButABackOffDoesNot) {
  apply(Command::Scope{stamp(), 0});
  fill(1, 1);
  deliver(SubmitResult(std::unexpected(ClientError::transport(error::TransportFailure::unavailable))));
  ASSERT_TRUE(state().backoff_until);
  apply(Command::Connectivity{});
  EXPECT_FALSE(state().backoff_until);

  deliver(SubmitResult(std::unexpected(api(R"({"_tag":"RateLimited","retryAfterMs":10})"))));
  EXPECT_EQ(state().backoff_until, clock->now().saturating_add(Duration::from_seconds(30)));
  apply(Command::Connectivity{});
  EXPECT_EQ(state().backoff_until, clock->now().saturating_add(Duration::from_seconds(30)));
  deliver(SubmitResult(std::unexpected(api(R"({"_tag":"RateLimited"})"))));
  EXPECT_EQ(state().backoff_until, clock->now().saturating_add(Duration::from_seconds(60)));
}

TEST_F(CoreTest, AShortOutcomeListChangesNoEntryAndBacksOff) {
  apply(Command::Scope{stamp(), 0});
  fill(1, 3);
  deliver(SubmitResult(ReliabilityOutcomes(2, ReliabilityEventOutcome::accepted)));
  EXPECT_EQ(state().entries.size(), 3U);
  EXPECT_TRUE(state().backoff_until);
}

TEST_F(CoreTest, OutcomesRemoveTheirEntriesAndCountRejections) {
  apply(Command::Scope{stamp(), 0});
  fill(1, 3);
  deliver(SubmitResult(ReliabilityOutcomes{ReliabilityEventOutcome::accepted, ReliabilityEventOutcome::duplicate,
                                           ReliabilityEventOutcome::rejected}));
  EXPECT_TRUE(state().entries.empty());
  EXPECT_EQ(state().counters.upload_rejected, 1U);
}

TEST_F(CoreTest, APoisonedBatchIsHalvedUntilItsEventTravelsAloneAndIsAbandoned) {
  apply(Command::Scope{stamp(), 0});
  fill(1, 8);
  const auto internal = SubmitResult(std::unexpected(api(R"({"_tag":"InternalError"})")));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(deliver(internal).size(), 8U);
  EXPECT_EQ(state().batch_cap_override, std::optional<std::size_t>(4));
  for (const auto& entry : state().entries) EXPECT_EQ(entry.failures, 4U);
  EXPECT_EQ(deliver(internal).size(), 4U);
  EXPECT_EQ(state().batch_cap_override, std::optional<std::size_t>(2));
  EXPECT_EQ(deliver(internal).size(), 2U);
  EXPECT_EQ(state().batch_cap_override, std::optional<std::size_t>(1));
  EXPECT_EQ(deliver(internal).size(), 1U);
  EXPECT_EQ(state().entries.size(), 7U);
  EXPECT_EQ(state().counters.delivery_abandoned, 1U);
  // The report now leads each batch of one; successes drain the rest.
  while (!state().entries.empty()) deliver();
  EXPECT_FALSE(state().batch_cap_override) << "no entry is left over three failures";
}

TEST_F(CoreTest, BatchesSkipHeldEntriesAndStopAtTheBodyLimit) {
  apply(Command::Scope{stamp(), 0});
  fill(1, 1, true);
  fill(2, 100);
  const std::size_t entry = state().entries.at(1).encoded.size();
  const auto sent = deliver(SubmitResult(std::unexpected(ClientError::cancelled())));
  EXPECT_EQ(sent.size(), 50U) << "the count limit comes first";
  settings.batch_events = 1000;
  made.reset();
  (void)state();  // a fresh core loads the store with its first command or inspection
  const auto larger = deliver(SubmitResult(std::unexpected(ClientError::cancelled())));
  ASSERT_FALSE(larger.empty());
  EXPECT_EQ(larger.size(), std::min<std::size_t>((65536 - 13 + 1) / (entry + 1), 100));
  const auto first_id = std::visit([](const auto& e) { return e.event_id().text(); }, larger.front().value());
  EXPECT_EQ(first_id, queue_testing::uuid_of(2)) << "the held entry is skipped";
}

TEST_F(CoreTest, AReportOnlyBodyCountsThirteenBytesAndTheReport) {
  apply(Command::Scope{stamp(), 0});
  fill(1, 1);
  apply(Command::DropMarker{"none", 0, true});  // counts one expiry: a report is due
  const std::uint64_t epoch = core().start_delivery();
  auto first = core().take_send(epoch, std::optional<std::string>(kCoreDevice));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 2U);
  const std::size_t report = protocol::runtime::schema::canonical_bytes(*state().report).size();
  const std::size_t entry = state().entries.at(0).encoded.size();
  for (const auto& [limit, count] : {std::pair{13 + report + 1 + entry, 2U}, std::pair{13 + report + entry, 1U}}) {
    settings.batch_bytes = limit;
    Core other(store, clock, wall, queue_testing::test_facts(), settings);
    (void)other.inspection();
    auto batch = other.take_send(other.start_delivery(), std::optional<std::string>(kCoreDevice));
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->size(), count) << limit;
  }
}

TEST_F(CoreTest, AFailedEraseCountsOneUnavailableAndIsRetriedBeforeTheNextCountedSave) {
  fill(1, 2);
  store->failing_erase = true;
  apply(Command::Clear{1, ReliabilityQueueClear::Account});
  EXPECT_EQ(state().counters.storage_unavailable, 1U);
  const int erases = store->erases;
  store->failing_erase = false;
  apply(Command::Enqueue{queue_testing::attempt(9), false, stamp(1), false});
  EXPECT_EQ(store->erases, erases + 1);
  EXPECT_NE(store->queue_bytes().find(queue_testing::uuid_of(9)), std::string::npos);
}

TEST_F(CoreTest, ARecoveredMarkerIsAnsweredOnlyForItsOwnDeviceAndWhenNotQueued) {
  const auto marker = *in_flight::ReliabilityInFlightMarker::from_encoded(
      "r1;" + queue_testing::uuid_of(5) + ";production;capture;-;2026-12-15T11:31:14Z;1.2.3;42;beta;15");
  apply(Command::Marker{marker, stamp()});
  EXPECT_TRUE(std::holds_alternative<store::ReliabilityQueueFound>(store->load_marker(512)));
  std::optional<std::optional<in_flight::ReliabilityInFlightMarker>> reply;
  const auto recover = [&](std::string_view device) {
    reply.reset();
    apply(Command::RecoverMarker{stamp(0, device), [&](auto m) { reply = std::move(m); }});
    return *reply;
  };
  EXPECT_EQ(recover(kCoreDevice), marker);
  EXPECT_EQ(recover("device-2"), std::nullopt);
  EXPECT_FALSE(state().marker);
  EXPECT_TRUE(std::holds_alternative<store::ReliabilityQueueAbsent>(store->load_marker(512)));
  EXPECT_EQ(recover(kCoreDevice), std::nullopt);
}

TEST_F(CoreTest, DaysOfflineStayWithinEveryBound) {
  apply(Command::Scope{stamp(), 0});
  const std::int64_t start = wall->epoch_milliseconds();
  std::uint64_t n = 1;
  for (int hour = 0; hour < 24 * 9; ++hour) {
    wall->set(start + hour * 3600000LL);
    clock->advance(Duration::from_seconds(3600));
    for (int i = 0; i < 2; ++i) {
      apply(Command::Enqueue{queue_testing::attempt(n++, queue_testing::instant_text(wall->epoch_milliseconds())),
                             i == 0, stamp(), false});
    }
    deliver(SubmitResult(std::unexpected(ClientError::transport(error::TransportFailure::unavailable))));
    const auto now = state();
    std::size_t bytes = 0, held = 0;
    for (const auto& entry : now.entries) {
      bytes += entry.encoded.size();
      held += entry.held ? 1 : 0;
    }
    ASSERT_LE(now.entries.size(), 500U);
    ASSERT_LE(bytes, 1048576U);
    ASSERT_LE(held, 50U);
    ASSERT_LE(store->queue_bytes().size(), format::ReliabilityQueueFormat::kFileLimit);
  }
  const auto last = state();
  EXPECT_GT(last.counters.overflow_dropped + (last.report ? last.report->overflow_dropped() : 0), 0U);
  EXPECT_GT(last.counters.expired_dropped + (last.report ? last.report->expired_dropped() : 0), 0U);
}

}  // namespace
}  // namespace velunor::client::reliability::queue
