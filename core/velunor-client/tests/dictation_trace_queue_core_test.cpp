#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/dictation_trace_samples.hpp"
#include "support/reliability_queue_harness.hpp"
#include "velunor/client/dictation_traces/queue_core.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace velunor::client::dictation_traces::queue {
namespace {

namespace samples = dictation_trace_samples;
namespace generated = protocol::generated;
using async::Duration;
using error::ClientError;
using generated::DictationTrace;
using generated::DictationTraceOutcome;
using reliability::format::ReliabilityQueueFormat;
using reliability_queue_testing::FlakyStore;
using Command = DictationTraceCommand;

constexpr std::string_view kCoreDevice = "device-1";
constexpr std::int64_t kCoreNow = 1765798274000;
constexpr std::int64_t kWeek = 604800000;

ClientError api(std::string_view body) {
  auto parsed = protocol::json::scanner::parse(body);
  auto error = generated::ApiError::decode(*parsed, {}, protocol::runtime::Context{});
  EXPECT_TRUE(error) << body;
  return ClientError::api(*error);
}

TraceSubmitResult failure(ClientError error) { return std::unexpected(std::move(error)); }

Command enqueue(DictationTrace trace, std::uint64_t generation = 0, std::string_view device = kCoreDevice) {
  return Command::Enqueue{std::move(trace), ReliabilityStamp{std::string(device), generation}};
}

struct TraceCoreTest : ::testing::Test {
  std::shared_ptr<FlakyStore> store = std::make_shared<FlakyStore>();
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestWallClock> wall = std::make_shared<async::TestWallClock>(kCoreNow);
  DictationTraceQueueSettings settings = [] {
    DictationTraceQueueSettings s;
    s.jitter = [](double low, double) { return low; };
    return s;
  }();
  std::optional<Core> made;

  Core& core() {
    if (!made) made.emplace(store, clock, wall, settings);
    return *made;
  }
  DictationTraceQueueInspection state() { return core().inspection(); }
  void apply(Command command, bool consent = true) { core().apply(std::move(command), consent); }
  void fill(std::uint64_t from, std::uint64_t count) {
    for (std::uint64_t n = from; n < from + count; ++n) apply(enqueue(samples::trace(n)));
  }
  static std::vector<std::string> ids_of(const std::vector<DictationTraceEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.trace.attempt_id().text());
    return out;
  }
  std::vector<std::string> ids() { return ids_of(state().entries); }
  static std::vector<std::string> numbered(std::uint64_t from, std::uint64_t count) {
    std::vector<std::string> out;
    for (std::uint64_t n = from; n < from + count; ++n) out.push_back(reliability_queue_testing::uuid_of(n));
    return out;
  }
  // The entries in the stored file, none when there is no file.
  std::optional<std::vector<DictationTraceEntry>> stored() {
    const std::string bytes = store->queue_bytes();
    if (bytes.empty()) return std::nullopt;
    auto contents = DictationTraceQueueFormat::decode(bytes);
    EXPECT_TRUE(contents) << bytes;
    return contents->entries;
  }
  // One delivery through every step, answered with `outcome` (one "accepted"
  // per trace when none is given); the batch sent, empty when none.
  Core::Batch deliver(std::optional<TraceSubmitResult> outcome = std::nullopt,
                      StoredDeviceResult device = std::optional<std::string>(kCoreDevice)) {
    const std::uint64_t epoch = core().start_delivery();
    auto batch = core().take_send(epoch, device);
    if (!batch) return {};
    if (!outcome) outcome = DictationTraceOutcomes(batch->size(), DictationTraceOutcome::accepted);
    core().answered(epoch, *batch, *outcome);
    return *batch;
  }
  void write_file(const std::vector<DictationTraceEntry>& entries) {
    (void)store->inner.save_queue(
        DictationTraceQueueFormat::encode(ReliabilityQueueFormat::partition(kCoreDevice), entries));
  }
  static DictationTraceEntry entry_of(DictationTrace trace, std::int64_t queued_at, std::uint64_t failures = 0) {
    std::string bytes = protocol::runtime::schema::canonical_bytes(trace);
    return DictationTraceEntry{std::move(trace), std::move(bytes), queued_at, failures};
  }
};

TEST_F(TraceCoreTest, ARefusedOrOversizedFileIsRemovedAndTheQueueStartsEmpty) {
  write_file({entry_of(samples::trace(1), kCoreNow)});
  const std::string good = store->queue_bytes();
  for (const std::string& bytes : {" " + good, good + std::string(DictationTraceQueueFormat::kFileLimit, ' ')}) {
    (void)store->inner.save_queue(bytes);
    made.reset();
    EXPECT_TRUE(state().entries.empty());
    EXPECT_FALSE(state().partition);
    EXPECT_EQ(store->queue_bytes(), "");
  }
}

TEST_F(TraceCoreTest, LoadingPrunesOldTracesKeepsFutureOnesAndCutsTheOldestPastTheCaps) {
  std::vector<DictationTraceEntry> entries = {
      entry_of(samples::trace(1), kCoreNow - kWeek - 1),  // a millisecond too old
      entry_of(samples::trace(2), kCoreNow - kWeek),
      entry_of(samples::trace(3), kCoreNow + 3600000),  // queued in the future
  };
  for (std::uint64_t n = 4; n < 205; ++n) entries.push_back(entry_of(samples::trace(n), kCoreNow));
  write_file(entries);
  // 203 survive the prune; the cap of 200 cuts the three oldest of them.
  EXPECT_EQ(ids(), numbered(5, 200));
  EXPECT_EQ(ids_of(*stored()), numbered(5, 200));
  EXPECT_EQ(state().partition, ReliabilityQueueFormat::partition(kCoreDevice));
}

TEST_F(TraceCoreTest, AStoreThatCannotBeUsedLeavesTheQueueInMemory) {
  namespace store = reliability::store;
  // Prepares and reads as told; any write or erase is a fault.
  struct Unusable final : store::ReliabilityQueueStore {
    Unusable(store::ReliabilityQueuePrepared p, store::ReliabilityQueueRead r) : prepared(p), read(std::move(r)) {}
    store::ReliabilityQueuePrepared prepare() override { return prepared; }
    store::ReliabilityQueueRead load_queue(std::size_t) override { return read; }
    store::ReliabilityQueueWrite save_queue(std::optional<std::string_view>) override {
      ADD_FAILURE() << "written";
      return {};
    }
    store::ReliabilityQueueRead load_marker(std::size_t) override { return {}; }
    store::ReliabilityQueueWrite save_marker(std::optional<std::string_view>) override { return {}; }
    store::ReliabilityQueueWrite erase() override {
      ADD_FAILURE() << "erased";
      return {};
    }
    bool has_storage_diagnostic() override { return false; }
    store::ReliabilityQueueWrite save_queue_reporting(std::optional<std::string_view> bytes, bool) override {
      return save_queue(bytes);
    }
    std::optional<generated::ReliabilityStorageDiagnostic> drain_storage_diagnostic() override { return {}; }
    void clear_storage_diagnostic() override {}
    void write_debug(std::ostream& out) const override { out << "Unusable"; }

    store::ReliabilityQueuePrepared prepared;
    store::ReliabilityQueueRead read;
  };
  const std::pair<store::ReliabilityQueuePrepared, store::ReliabilityQueueRead> cases[] = {
      {{false, false}, store::ReliabilityQueueAbsent{}},      // another process holds the lock
      {{true, true}, store::ReliabilityQueueAbsent{}},        // preparing failed
      {{false, true}, store::ReliabilityQueueUnavailable{}},  // reading failed
  };
  for (const auto& [prepared, read] : cases) {
    SCOPED_TRACE(::testing::PrintToString(read));
    Core unusable(std::make_shared<Unusable>(prepared, read), clock, wall, settings);
    unusable.apply(enqueue(samples::trace(1)), true);
    unusable.apply(enqueue(samples::trace(2), 1, "device-2"), true);
    const auto inspection = unusable.inspection();
    EXPECT_FALSE(inspection.storage_available);
    EXPECT_EQ(ids_of(inspection.entries), numbered(2, 1));
  }
}

TEST_F(TraceCoreTest, EnqueueKeepsTheFirstTraceOfAnAttempt) {
  apply(enqueue(samples::trace(1)));
  apply(enqueue(samples::decoded(samples::trace_text(1, {30}, {}))));
  ASSERT_EQ(state().entries.size(), 1u);
  EXPECT_EQ(state().entries[0].trace, samples::trace(1));
  EXPECT_EQ(state().entries[0].queued_at, kCoreNow);
  EXPECT_EQ(state().entries[0].failures, 0u);
}

TEST_F(TraceCoreTest, EnqueueFollowsTheStampsGenerationAndDevice) {
  apply(enqueue(samples::trace(1), 2));
  apply(enqueue(samples::trace(2), 1));
  EXPECT_EQ(ids(), numbered(1, 1)) << "a stale stamp changes nothing";
  EXPECT_EQ(state().generation, 2u);
  const int erases = store->erases.load();

  apply(enqueue(samples::trace(3), 3));
  EXPECT_EQ(ids(), numbered(3, 1)) << "a newer generation erases first";
  EXPECT_EQ(state().generation, 3u);
  EXPECT_EQ(store->erases.load(), erases + 1);

  apply(enqueue(samples::trace(4), 3, "device-2"));
  EXPECT_EQ(ids(), numbered(4, 1)) << "another device's partition erases the queue";
  EXPECT_EQ(state().partition, ReliabilityQueueFormat::partition("device-2"));
  EXPECT_EQ(store->erases.load(), erases + 2);
  EXPECT_EQ(ids_of(*stored()), numbered(4, 1));
}

TEST_F(TraceCoreTest, WithoutConsentOrWhileOffOrRefusedATraceIsDropped) {
  apply(enqueue(samples::trace(1)), false);
  EXPECT_TRUE(state().entries.empty());
  EXPECT_FALSE(state().partition) << "a refused trace takes no partition";

  apply(Command::Clear{0, ReliabilityQueueClear::SwitchOff});
  apply(enqueue(samples::trace(2)));
  EXPECT_TRUE(state().entries.empty());
  apply(Command::SwitchedOn{});
  apply(enqueue(samples::trace(3)));
  EXPECT_EQ(ids(), numbered(3, 1));

  deliver(failure(api(R"({"_tag":"Forbidden","reason":"notPermitted"})")));
  apply(enqueue(samples::trace(4)));
  EXPECT_TRUE(state().entries.empty());
  EXPECT_TRUE(state().not_permitted);
}

TEST_F(TraceCoreTest, AnOversizedTraceIsDroppedAndThePruneOfItsStepWaitsForTheNextWrite) {
  apply(enqueue(samples::trace(1)));
  wall->set(kCoreNow + kWeek + 1);
  apply(enqueue(samples::trace_of_size(2, settings.trace_bytes + 1)));
  EXPECT_TRUE(state().entries.empty()) << "pruned in memory";
  EXPECT_EQ(ids_of(*stored()), numbered(1, 1)) << "not yet written";

  apply(enqueue(samples::trace_of_size(3, settings.trace_bytes)));
  EXPECT_EQ(ids(), numbered(3, 1));
  EXPECT_EQ(ids_of(*stored()), numbered(3, 1));
}

TEST_F(TraceCoreTest, TheCapsRemoveTheOldestTraces) {
  fill(1, 200);
  EXPECT_EQ(ids(), numbered(1, 200));
  fill(201, 1);
  EXPECT_EQ(ids(), numbered(2, 200));

  apply(Command::Clear{1, ReliabilityQueueClear::Account});
  const auto layout = samples::layout_of_size(16384);
  for (std::uint64_t n = 1000; n < 1128; ++n) apply(enqueue(samples::trace_laid_out(n, layout), 1));
  EXPECT_EQ(ids(), numbered(1000, 128)) << "128 traces fill 2097152 bytes exactly";
  apply(enqueue(samples::trace_laid_out(1128, layout), 1));
  EXPECT_EQ(ids(), numbered(1001, 128));
  EXPECT_EQ(ids_of(*stored()), numbered(1001, 128));
}

TEST_F(TraceCoreTest, ABatchHoldsAtMostTenTracesAndStopsBeforeTheBodyLimit) {
  struct Case {
    std::size_t trace_size;
    std::size_t traces;
    std::size_t expected;
  };
  const Case cases[] = {
      {6000, 11, 10},  // 13 + 10 * 6000 + 9 = 60022
      {7000, 11, 9},   // 13 + 9 * 7000 + 8 = 63021; a tenth would pass 65536
      {0, 12, 10},     // plain traces: the count alone limits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace_size);
    made.reset();
    apply(Command::Clear{1, ReliabilityQueueClear::Account});
    for (std::uint64_t n = 1; n <= c.traces; ++n) {
      apply(enqueue(c.trace_size == 0 ? samples::trace(n) : samples::trace_of_size(n, c.trace_size), 1));
    }
    const auto batch = deliver();
    EXPECT_EQ(batch.size(), c.expected);
    EXPECT_EQ(ids(), numbered(c.expected + 1, c.traces - c.expected)) << "the sent traces are removed";
  }
}

TEST_F(TraceCoreTest, UploadsStartAtOnceThenThirtySecondsAfterTheLastStart) {
  fill(1, 1);
  EXPECT_TRUE(core().effects().deliver) << "no first-upload delay";
  EXPECT_FALSE(core().effects().wake);
  ASSERT_EQ(deliver().size(), 1u);

  clock->advance(Duration::from_seconds(10));
  fill(2, 1);
  ASSERT_TRUE(core().effects().wake);
  EXPECT_EQ(core().effects().wake->at, Duration::from_seconds(30));
  EXPECT_EQ(core().effects().wake->delay, Duration::from_seconds(20));

  clock->advance(Duration::from_seconds(20));
  core().timer_fired(core().effects().wake->generation);
  EXPECT_TRUE(core().effects().deliver);
  EXPECT_FALSE(core().effects().wake);
}

TEST_F(TraceCoreTest, AnArmedWakeUpStaysUntilItFiresAndATimerOfAnotherGenerationChangesNothing) {
  fill(1, 1);
  deliver(failure(api(R"({"_tag":"RateLimited","retryAfterMs":120000})")));
  const auto first = core().effects().wake;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at, Duration::from_seconds(120));

  core().timer_fired(first->generation + 1);
  EXPECT_EQ(core().effects().wake, first) << "a timer of another generation changes nothing";
  apply(Command::Busy{true});
  apply(Command::Busy{false});
  fill(2, 1);
  EXPECT_EQ(core().effects().wake, first) << "planned again for the same instant: the armed wake-up stays";

  clock->advance(Duration::from_seconds(120));
  core().timer_fired(first->generation);
  EXPECT_FALSE(core().effects().wake);
  EXPECT_TRUE(core().effects().deliver);
}

TEST_F(TraceCoreTest, AWakeUpThatFiresWhileBusyPlansNothingUntilBusyEnds) {
  fill(1, 1);
  deliver(failure(api(R"({"_tag":"RateLimited","retryAfterMs":120000})")));
  const auto first = core().effects().wake;
  ASSERT_TRUE(first);
  apply(Command::Busy{true});
  clock->advance(Duration::from_seconds(120));
  core().timer_fired(first->generation);
  EXPECT_FALSE(core().effects().wake);
  EXPECT_FALSE(core().effects().deliver);
  apply(Command::Busy{false});
  EXPECT_TRUE(core().effects().deliver);
}

TEST_F(TraceCoreTest, AFullOutcomeListRemovesEverySentTraceWhateverItSaysAndResetsTheStreak) {
  fill(1, 3);
  deliver(failure(api(R"({"_tag":"InternalError"})")));
  deliver(failure(api(R"({"_tag":"ServiceUnavailable","reason":"draining"})")));
  ASSERT_TRUE(state().backoff_until);
  deliver(DictationTraceOutcomes{DictationTraceOutcome::accepted, DictationTraceOutcome::duplicate,
                                 DictationTraceOutcome::rejected});
  EXPECT_TRUE(ids().empty());
  EXPECT_FALSE(state().backoff_until);
  EXPECT_EQ(store->queue_bytes(), "") << "an empty queue removes its file";

  fill(4, 1);
  clock->advance(Duration::from_seconds(60));
  deliver(failure(api(R"({"_tag":"InternalError"})")));
  EXPECT_EQ(state().backoff_until, clock->now().saturating_add(Duration::from_seconds(15))) << "streak 0 again";
}

TEST_F(TraceCoreTest, AnOutcomeListOfTheWrongLengthRemovesNothingAndBacksOff) {
  fill(1, 10);
  deliver(DictationTraceOutcomes(9, DictationTraceOutcome::accepted));
  EXPECT_EQ(ids(), numbered(1, 10));
  EXPECT_EQ(state().backoff_until, Duration::from_seconds(15));
}

TEST_F(TraceCoreTest, EachFailedUploadActsAsItsKindSays) {
  struct Case {
    std::string name;
    ClientError error;
    std::size_t left;  // of the two traces sent
    bool backs_off;
    bool erased;
    bool not_permitted;
  };
  const Case cases[] = {
      {"too large", api(R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10})"), 0, false, false, false},
      {"invalid", api(R"({"_tag":"ValidationFailed","field":"traces","rule":"required"})"), 0, false, false, false},
      {"internal", api(R"({"_tag":"InternalError"})"), 2, true, false, false},
      {"unknown device", api(R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})"), 0, false, true, false},
      {"mismatch", api(R"({"_tag":"DeviceProofRejected","reason":"principalMismatch"})"), 0, false, true, false},
      {"revoked", api(R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"), 0, false, true, false},
      {"bad proof", api(R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})"), 2, true, false, false},
      {"not permitted", api(R"({"_tag":"Forbidden","reason":"notPermitted"})"), 0, false, true, true},
      {"deletion", api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"), 0, false, true, false},
      {"reverify", api(R"({"_tag":"Forbidden","reason":"reverificationRequired"})"), 2, true, false, false},
      {"unauthenticated", api(R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"), 2, true, false, false},
      {"unavailable", api(R"({"_tag":"ServiceUnavailable","reason":"draining"})"), 2, true, false, false},
      {"not enrolled", ClientError::local(error::LocalFailure::notEnrolled), 0, false, true, false},
      {"signing", ClientError::local(error::LocalFailure::signing), 2, true, false, false},
      {"protocol", ClientError::protocol_violation(), 2, true, false, false},
      {"cancelled", ClientError::cancelled(), 2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.reset();
    store = std::make_shared<FlakyStore>();
    fill(1, 2);
    deliver(failure(c.error));
    const auto after = state();
    EXPECT_EQ(after.entries.size(), c.left);
    EXPECT_EQ(after.backoff_until.has_value(), c.backs_off);
    EXPECT_EQ(!after.partition.has_value(), c.erased);
    EXPECT_EQ(store->erases.load(), c.erased ? 1 : 0);
    EXPECT_EQ(after.not_permitted, c.not_permitted);
    EXPECT_EQ(stored().value_or(std::vector<DictationTraceEntry>{}).size(), c.left);
    EXPECT_FALSE(core().effects().deliver) << "nothing is sent again at once";
  }
}

TEST_F(TraceCoreTest, ARateLimitWaitsAsTheServerSaysWithinItsBounds) {
  const std::pair<std::string, Duration> cases[] = {
      {R"({"_tag":"RateLimited"})", Duration::from_seconds(60)},
      {R"({"_tag":"RateLimited","retryAfterMs":1000})", Duration::from_seconds(30)},
      {R"({"_tag":"RateLimited","retryAfterMs":10000000})", Duration::from_seconds(7200)},
  };
  for (const auto& [body, wait] : cases) {
    SCOPED_TRACE(body);
    made.reset();
    fill(1, 1);
    deliver(failure(api(R"({"_tag":"InternalError"})")));
    deliver(failure(api(body)));
    EXPECT_EQ(state().backoff_until, clock->now().saturating_add(wait));
    EXPECT_EQ(state().entries.size(), 1u);
    // The streak is left as it was: the next back-off is the second step.
    deliver(failure(api(R"({"_tag":"InternalError"})")));
    EXPECT_EQ(state().backoff_until, clock->now().saturating_add(Duration::from_seconds(30)));
  }
}

TEST_F(TraceCoreTest, AFourthInternalErrorRemovesTheTrace) {
  fill(1, 1);
  for (int i = 0; i < 3; ++i) deliver(failure(api(R"({"_tag":"InternalError"})")));
  ASSERT_EQ(state().entries.size(), 1u);
  EXPECT_EQ(state().entries[0].failures, 3u);
  EXPECT_EQ(stored()->at(0).failures, 3u);
  fill(2, 1);
  deliver(failure(api(R"({"_tag":"InternalError"})")));
  EXPECT_EQ(ids(), numbered(2, 1));
  EXPECT_EQ(state().entries[0].failures, 1u);
}

TEST_F(TraceCoreTest, TheBackOffGrowsFromHalfAMinuteToItsCap) {
  std::vector<std::pair<double, double>> asked;
  settings.jitter = [&asked](double low, double high) {
    asked.emplace_back(low, high);
    return high;
  };
  fill(1, 1);
  for (int i = 0; i < 8; ++i) deliver(failure(ClientError::protocol_violation()));
  const std::vector<std::pair<double, double>> expected = {{15, 30},   {30, 60},   {60, 120},   {120, 240},
                                                           {240, 480}, {480, 960}, {900, 1800}, {900, 1800}};
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(state().backoff_until, Duration::from_seconds(1800));
}

TEST_F(TraceCoreTest, ACancelledUploadChangesNothing) {
  fill(1, 1);
  deliver(failure(ClientError::protocol_violation()));
  const auto backoff = state().backoff_until;
  deliver(failure(ClientError::cancelled()));
  EXPECT_EQ(state().backoff_until, backoff);
  EXPECT_EQ(ids(), numbered(1, 1));
  deliver(failure(ClientError::protocol_violation()));
  EXPECT_EQ(state().backoff_until, Duration::from_seconds(30)) << "the streak stayed at one";
}

TEST_F(TraceCoreTest, AClearWithAnOldGenerationOnlySwitchesOff) {
  fill(1, 2);
  apply(Command::Clear{0, ReliabilityQueueClear::SwitchOff});
  EXPECT_EQ(ids(), numbered(1, 2));
  EXPECT_TRUE(state().switched_off);
  EXPECT_EQ(store->erases.load(), 0);
  EXPECT_TRUE(deliver().empty()) << "nothing is sent while off";
  EXPECT_FALSE(core().effects().wake);
  EXPECT_FALSE(core().effects().deliver);
  apply(Command::SwitchedOn{});
  EXPECT_TRUE(core().effects().deliver);
}

TEST_F(TraceCoreTest, AnAnswerFromBeforeAnEraseChangesNothing) {
  fill(1, 2);
  const std::uint64_t epoch = core().start_delivery();
  const auto batch = core().take_send(epoch, std::optional<std::string>(kCoreDevice));
  ASSERT_TRUE(batch);
  EXPECT_TRUE(core().may_send(epoch));
  apply(Command::Clear{1, ReliabilityQueueClear::Account});
  EXPECT_FALSE(core().may_send(epoch));
  apply(enqueue(samples::trace(1), 1));
  core().answered(epoch, *batch, failure(api(R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10})")));
  EXPECT_EQ(ids(), numbered(1, 1));
  EXPECT_FALSE(state().backoff_until);
  ASSERT_TRUE(core().effects().wake) << "the queue is free for the next delivery";
  EXPECT_EQ(core().effects().wake->at, Duration::from_seconds(30));
}

TEST_F(TraceCoreTest, TheDeviceLookupDecidesWhetherABatchIsTaken) {
  struct Case {
    std::string name;
    StoredDeviceResult device;
    bool backs_off;
    bool erased;
  };
  const Case cases[] = {
      {"lookup failed", std::unexpected(ClientError::local(error::LocalFailure::signing)), true, false},
      {"no device", std::optional<std::string>(), false, true},
      {"another device", std::optional<std::string>("device-2"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.reset();
    store = std::make_shared<FlakyStore>();
    fill(1, 1);
    EXPECT_TRUE(deliver(std::nullopt, c.device).empty());
    EXPECT_EQ(state().backoff_until.has_value(), c.backs_off);
    EXPECT_EQ(state().entries.empty(), c.erased);
    EXPECT_EQ(store->erases.load(), c.erased ? 1 : 0);
  }
}

TEST_F(TraceCoreTest, AFailedEraseIsRetriedBeforeAnyWrite) {
  fill(1, 1);
  store->failing_erase = true;
  apply(Command::Clear{1, ReliabilityQueueClear::Account});
  const int saves = store->saves.load();
  apply(enqueue(samples::trace(2), 1, "device-2"));
  EXPECT_EQ(store->saves.load(), saves) << "nothing is written while the erase fails";
  EXPECT_EQ(ids(), numbered(2, 1));
  store->failing_erase = false;
  apply(enqueue(samples::trace(3), 1, "device-2"));
  EXPECT_EQ(ids_of(*stored()), numbered(2, 2));
  EXPECT_EQ(store->queue_bytes().find(ReliabilityQueueFormat::partition(kCoreDevice)), std::string::npos);
}

}  // namespace
}  // namespace velunor::client::dictation_traces::queue
