#include "velunor/session/reliability/recorder.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "reliability_test_support.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::session::reliability {
namespace {

using namespace testing;
namespace rq = client::reliability::queue;
namespace tq = client::dictation_traces::queue;
using Command = rq::ReliabilityQueueCommand;
using client::reliability::in_flight::ReliabilityInFlightMarker;
using Stage = generated::ReliabilityStage;

constexpr std::int64_t kRecorderNow = 1797494400000;  // 2026-12-17T08:00:00Z

// The case of each command; an enqueued event by its kind.
std::string name_of(const Command& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Command::Enqueue>) {
          return std::visit(
              [](const auto& e) -> std::string {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, generated::ReliabilityAttemptEvent>) return "Enqueue(attempt)";
                if constexpr (std::is_same_v<E, generated::ReliabilityAttemptRecoveredEvent>)
                  return "Enqueue(recovered)";
                if constexpr (std::is_same_v<E, generated::ReliabilityHotkeyStatusEvent>) return "Enqueue(hotkey)";
                return "Enqueue(health)";
              },
              c.event.value());
        } else if constexpr (std::is_same_v<T, Command::Marker>) {
          return c.marker ? "Marker" : "Marker(none)";
        } else if constexpr (std::is_same_v<T, Command::DropMarker>) {
          return "DropMarker";
        } else if constexpr (std::is_same_v<T, Command::RecoverMarker>) {
          return "RecoverMarker";
        } else if constexpr (std::is_same_v<T, Command::Clear>) {
          return "Clear";
        } else if constexpr (std::is_same_v<T, Command::ReleasePractice>) {
          return "ReleasePractice";
        } else if constexpr (std::is_same_v<T, Command::Scope>) {
          return "Scope";
        } else if constexpr (std::is_same_v<T, Command::Connectivity>) {
          return "Connectivity";
        } else if constexpr (std::is_same_v<T, Command::SwitchedOn>) {
          return "SwitchedOn";
        } else {
          return "Busy";
        }
      },
      command.value);
}

std::vector<std::string> names(const std::vector<Command>& commands) {
  std::vector<std::string> result;
  for (const auto& c : commands) result.push_back(name_of(c));
  return result;
}

template <class Case>
const Case& as(const Command& command) {
  return std::get<Case>(command.value);
}

std::string attempt_id_of(const Command& command) {
  const auto& event = std::get<generated::ReliabilityAttemptEvent>(as<Command::Enqueue>(command).event.value());
  return event.event_id().text();
}

DictationAttemptProgress progress(std::uint64_t attempt, Stage stage, bool practice = false) {
  return DictationAttemptProgress{DictationAttemptId{attempt}, stage, session(attempt), practice};
}

HotkeyStatusRecord registered() {
  return HotkeyStatusRecord{.status = generated::ReliabilityHotkeyStatus::registered,
                            .key = generated::ReliabilityHotkeyKey::fn,
                            .conflict = std::nullopt,
                            .failure = std::nullopt,
                            .disruption = generated::ReliabilityTapDisruption::timeout,
                            .recovered = true};
}

class RecorderTest : public ::testing::Test {
 protected:
  ReliabilityRecorder make(bool with_traces = true) {
    auto recorder = ReliabilityRecorder::with(
        facts(), queue_, [this] { return enabled_.load(); }, [this] { return privacy_.load(); }, wall_, ids_.source(),
        8);
    if (with_traces) recorder.set_traces(traces_, trace_clock_);
    return recorder;
  }

  ReliabilityInFlightMarker marker_started(std::int64_t epoch_ms) {
    return ReliabilityInFlightMarker{
        .event_id = uuid(900),
        .surface = generated::ReliabilitySurface::production,
        .stage_reached = Stage::transcription,
        .session_id = uuid(901),
        .started_at = client::reliability::format::ReliabilityQueueFormat::instant(epoch_ms).value(),
        .client_version = facts().client_version,
        .client_build = 42,
        .channel = generated::ReliabilityChannel::production,
        .os_major = 15,
    };
  }

  // Answers the marker request of the first scope with the given marker.
  std::vector<Command> recover(ReliabilityRecorder& recorder, std::optional<ReliabilityInFlightMarker> marker) {
    recorder.device_scope("device-a");
    auto commands = queue_->take();
    auto found = std::ranges::find_if(commands, [](const Command& c) { return name_of(c) == "RecoverMarker"; });
    EXPECT_NE(found, commands.end());
    std::get<Command::RecoverMarker>(found->value).reply(std::move(marker));
    return queue_->take();
  }

  std::shared_ptr<RecordingQueue> queue_ = std::make_shared<RecordingQueue>();
  std::shared_ptr<RecordingTraces> traces_ = std::make_shared<RecordingTraces>();
  std::atomic<bool> enabled_{true};
  std::atomic<bool> privacy_{true};
  std::shared_ptr<async::TestWallClock> wall_ = std::make_shared<async::TestWallClock>(kRecorderNow);
  std::shared_ptr<async::TestClock> trace_clock_ = std::make_shared<async::TestClock>();
  CountingIds ids_;
};

TEST_F(RecorderTest, WithDiagnosticsOffOnlyTheEndsMarkerIsCleared) {
  auto recorder = make();
  recorder.device_scope("device-a");
  recorder.progressed(progress(1, Stage::capture));
  queue_->take();

  enabled_ = false;
  recorder.privacy_seen_changed();
  recorder.progressed(progress(2, Stage::capture));
  recorder.observed(observation_of(1));
  recorder.hotkey_status(registered());
  EXPECT_EQ(queue_->size(), 0u);
  recorder.ended(end_of(1, std::nullopt), {});
  const auto commands = queue_->take();
  EXPECT_EQ(names(commands), (std::vector<std::string>{"Marker(none)"}));
  EXPECT_EQ(as<Command::Marker>(commands[0]).stamp, (rq::ReliabilityStamp{"device-a", 0}));
  EXPECT_EQ(traces_->size(), 0u);
}

TEST_F(RecorderTest, AMarkerIsSentAgainOnlyWhenItChanges) {
  auto recorder = make();
  recorder.device_scope("device-a");
  queue_->take();
  recorder.progressed(progress(1, Stage::capture));
  wall_->set(kRecorderNow + 5000);
  recorder.progressed(progress(1, Stage::capture));
  recorder.progressed(progress(1, Stage::transcription));
  const auto commands = queue_->take();
  ASSERT_EQ(names(commands), (std::vector<std::string>{"Marker", "Marker"}));
  const auto& first = *as<Command::Marker>(commands[0]).marker;
  const auto& second = *as<Command::Marker>(commands[1]).marker;
  EXPECT_EQ(second.stage_reached, Stage::transcription);
  EXPECT_EQ(second.started_at, first.started_at);
  EXPECT_EQ(second.event_id, first.event_id);
  EXPECT_EQ(second.session_id->text(), session(1).text());

  // The attempt's event carries the marker's identifier and clears it.
  recorder.ended(end_of(1, std::nullopt), {});
  const auto ended = queue_->take();
  ASSERT_EQ(names(ended), (std::vector<std::string>{"ReleasePractice", "Enqueue(attempt)"}));
  EXPECT_TRUE(as<Command::Enqueue>(ended[1]).clears_marker);
  EXPECT_EQ(attempt_id_of(ended[1]), first.event_id.text());
  // The marker is forgotten: the next attempt sends its own.
  recorder.progressed(progress(2, Stage::capture));
  EXPECT_EQ(names(queue_->take()), (std::vector<std::string>{"Marker"}));
}

TEST_F(RecorderTest, EventsWaitForTheFirstScope) {
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "device" : "no device");
    auto recorder = make(false);
    for (std::uint64_t n = 1; n <= 9; ++n) recorder.ended(end_of(n, std::nullopt), {});
    EXPECT_EQ(queue_->size(), 0u);
    recorder.device_scope(device ? std::optional<std::string>("device-a") : std::nullopt);
    const auto commands = queue_->take();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(as<Command::Scope>(commands[0]).stamp,
              device ? std::optional(rq::ReliabilityStamp{"device-a", 0}) : std::nullopt);
    std::vector<std::string> released;
    for (const auto& c : commands) {
      if (name_of(c) != "Enqueue(attempt)") continue;
      EXPECT_EQ(as<Command::Enqueue>(c).stamp, (rq::ReliabilityStamp{"device-a", 0}));
      released.push_back(attempt_id_of(c));
    }
    // The first of nine was pushed out; the others keep their order.
    std::vector<std::string> expected;
    if (device) {
      for (std::uint64_t n = 2; n <= 9; ++n) expected.push_back(uuid_text(n));
    }
    EXPECT_EQ(released, expected);
  }
}

TEST_F(RecorderTest, AHeldHotkeyStatusIsEnqueuedOncePerScope) {
  auto recorder = make();
  recorder.hotkey_status(registered());
  recorder.device_scope("device-a");
  const auto first = queue_->take();
  EXPECT_EQ(std::ranges::count(names(first), "Enqueue(hotkey)"), 1);
  const auto& released = std::get<generated::ReliabilityHotkeyStatusEvent>(
      as<Command::Enqueue>(*std::ranges::find(first, "Enqueue(hotkey)", name_of)).event.value());
  // The release sends the status as reported, with its one-off tap facts.
  EXPECT_EQ(released.tap_disruption(), generated::ReliabilityTapDisruption::timeout);

  // Re-enrolment clears before the new scope, which receives the status
  // again, without the tap facts.
  recorder.device_scope("device-b");
  const auto second = queue_->take();
  const auto order = names(second);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "Clear");
  EXPECT_EQ(as<Command::Clear>(second[0]).generation, 1u);
  EXPECT_EQ(as<Command::Clear>(second[0]).why, rq::ReliabilityQueueClear::Reenrollment);
  EXPECT_EQ(order[1], "Scope");
  EXPECT_EQ(as<Command::Scope>(second[1]).stamp, (rq::ReliabilityStamp{"device-b", 1}));
  const auto again = std::ranges::find(second, "Enqueue(hotkey)", name_of);
  ASSERT_NE(again, second.end());
  EXPECT_EQ(as<Command::Enqueue>(*again).stamp, (rq::ReliabilityStamp{"device-b", 1}));
  const auto& resent = std::get<generated::ReliabilityHotkeyStatusEvent>(as<Command::Enqueue>(*again).event.value());
  EXPECT_EQ(resent.tap_disruption(), std::nullopt);
  EXPECT_EQ(resent.tap_recovered(), std::nullopt);
  // The trace queue is cleared alike.
  const auto trace_commands = traces_->take();
  ASSERT_EQ(trace_commands.size(), 1u);
  const auto& trace_clear = std::get<tq::DictationTraceCommand::Clear>(trace_commands[0].value);
  EXPECT_EQ(trace_clear.generation, 1u);
  EXPECT_EQ(trace_clear.why, rq::ReliabilityQueueClear::Reenrollment);
}

TEST_F(RecorderTest, NoMoreThanTwentyHotkeyEventsInTheRecordersLife) {
  auto recorder = make();
  recorder.device_scope("device-a");
  queue_->take();
  for (int i = 0; i < 22; ++i) recorder.hotkey_status(registered());
  EXPECT_EQ(std::ranges::count(names(queue_->take()), "Enqueue(hotkey)"), 20);
  recorder.clear(false);
  recorder.hotkey_status(registered());
  recorder.device_scope("device-b");
  EXPECT_EQ(std::ranges::count(names(queue_->take()), "Enqueue(hotkey)"), 0);
}

TEST_F(RecorderTest, ClearingRaisesTheGenerationOnceAndForgetsTheDevice) {
  auto recorder = make();
  recorder.device_scope("device-a");
  queue_->take();
  traces_->take();
  recorder.clear(true);
  EXPECT_EQ(recorder.generation(), 1u);
  EXPECT_EQ(recorder.scoped_device(), std::nullopt);
  const auto cleared = queue_->take();
  ASSERT_EQ(names(cleared), (std::vector<std::string>{"Clear"}));
  EXPECT_EQ(as<Command::Clear>(cleared[0]).why, rq::ReliabilityQueueClear::Account);
  EXPECT_EQ(traces_->take().size(), 1u);

  recorder.device_scope("device-b");
  EXPECT_EQ(recorder.generation(), 1u);
  EXPECT_EQ(recorder.scoped_device(), "device-b");
  const auto scoped = queue_->take();
  // Marker recovery was asked at the first device and is not asked again.
  EXPECT_EQ(names(scoped), (std::vector<std::string>{"Scope", "ReleasePractice"}));
  EXPECT_EQ(as<Command::Scope>(scoped[0]).stamp, (rq::ReliabilityStamp{"device-b", 1}));

  recorder.clear(false);
  EXPECT_EQ(as<Command::Clear>(queue_->take()[0]).why, rq::ReliabilityQueueClear::SwitchOff);
  EXPECT_EQ(recorder.scoped_device(), "device-b");
}

TEST_F(RecorderTest, APracticeAttemptWaitsForThePrivacyNotice) {
  privacy_ = false;
  auto recorder = make();
  recorder.device_scope("device-a");
  queue_->take();
  traces_->take();
  recorder.progressed(progress(1, Stage::capture, true));
  recorder.ended(end_of(1, std::nullopt, {DictationCancel::User}, true), {});
  const auto commands = queue_->take();
  const auto enqueued = std::ranges::find(commands, "Enqueue(attempt)", name_of);
  ASSERT_NE(enqueued, commands.end());
  EXPECT_TRUE(as<Command::Enqueue>(*enqueued).held);
  EXPECT_EQ(traces_->size(), 0u);

  // A production attempt is neither held nor kept from its trace.
  recorder.progressed(progress(2, Stage::capture));
  recorder.ended(end_of(2, std::nullopt), {});
  const auto production = queue_->take();
  EXPECT_FALSE(as<Command::Enqueue>(*std::ranges::find(production, "Enqueue(attempt)", name_of)).held);
  EXPECT_EQ(traces_->size(), 1u);

  privacy_ = true;
  recorder.privacy_seen_changed();
  const auto released = queue_->take();
  ASSERT_EQ(names(released), (std::vector<std::string>{"ReleasePractice"}));
  EXPECT_EQ(as<Command::ReleasePractice>(released[0]).generation, 0u);
}

TEST_F(RecorderTest, AStoredMarkerIsRecoveredOnlyWhileFresh) {
  struct Case {
    const char* name;
    std::int64_t started;
    const char* expected;
    bool stale;
  };
  const std::vector<Case> cases = {
      {"a minute old", kRecorderNow - 60000, "Enqueue(recovered)", false},
      {"eight days old", kRecorderNow - 8LL * 86400 * 1000, "DropMarker", true},
      {"301 s ahead", kRecorderNow + 301000, "DropMarker", true},
      {"299 s ahead", kRecorderNow + 299000, "Enqueue(recovered)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = make();
    const auto commands = recover(recorder, marker_started(c.started));
    ASSERT_EQ(names(commands), (std::vector<std::string>{c.expected}));
    if (c.stale) {
      EXPECT_TRUE(as<Command::DropMarker>(commands[0]).stale);
      EXPECT_EQ(as<Command::DropMarker>(commands[0]).event_id, uuid_text(900));
      continue;
    }
    const auto& enqueue = as<Command::Enqueue>(commands[0]);
    EXPECT_TRUE(enqueue.clears_marker);
    const auto& event = std::get<generated::ReliabilityAttemptRecoveredEvent>(enqueue.event.value());
    EXPECT_EQ(event.reason(), generated::ReliabilityReason::interruptionRecoveredAtLaunch);
    EXPECT_EQ(event.event_id(), uuid(900));
    EXPECT_EQ(event.stage_reached(), Stage::transcription);
    EXPECT_EQ(event.mutation(), generated::ReliabilityMutation::possible);
  }

  // After a clear the reply belongs to an older scope: dropped, not stale.
  auto recorder = make();
  recorder.device_scope("device-a");
  auto commands = queue_->take();
  auto request = std::ranges::find(commands, "RecoverMarker", name_of);
  recorder.clear(false);
  queue_->take();
  std::get<Command::RecoverMarker>(request->value).reply(marker_started(kRecorderNow - 60000));
  const auto dropped = queue_->take();
  ASSERT_EQ(names(dropped), (std::vector<std::string>{"DropMarker"}));
  EXPECT_FALSE(as<Command::DropMarker>(dropped[0]).stale);
  EXPECT_EQ(as<Command::DropMarker>(dropped[0]).generation, 1u);

  // The reply does not keep a dropped recorder alive, nor answer for it.
  std::optional<Command> late;
  {
    auto gone = make();
    gone.device_scope("device-a");
    for (auto& c : queue_->take()) {
      if (name_of(c) == "RecoverMarker") late.emplace(std::move(c));
    }
  }
  ASSERT_TRUE(late);
  std::get<Command::RecoverMarker>(late->value).reply(marker_started(kRecorderNow - 60000));
  EXPECT_EQ(queue_->size(), 0u);
}

// The question about a leftover marker can reach the queue after this
// launch's first attempt stored its own: that answer is the running attempt,
// which is neither reported interrupted nor dropped, and its end is queued.
TEST_F(RecorderTest, AMarkerOfThisLaunchsRunningAttemptIsNotRecovered) {
  auto recorder = make();
  recorder.device_scope("device-a");
  auto commands = queue_->take();
  auto request = std::ranges::find(commands, "RecoverMarker", name_of);
  ASSERT_NE(request, commands.end());
  recorder.progressed(progress(1, Stage::capture));
  const auto marked = queue_->take();
  ASSERT_EQ(names(marked), (std::vector<std::string>{"Marker"}));
  const auto own = *as<Command::Marker>(marked[0]).marker;

  std::get<Command::RecoverMarker>(request->value).reply(own);
  EXPECT_EQ(queue_->size(), 0u);

  recorder.ended(end_of(1, std::nullopt), {});
  const auto ended = queue_->take();
  ASSERT_EQ(names(ended), (std::vector<std::string>{"ReleasePractice", "Enqueue(attempt)"}));
  EXPECT_EQ(attempt_id_of(ended[1]), own.event_id.text());
  EXPECT_TRUE(as<Command::Enqueue>(ended[1]).clears_marker);
}

TEST_F(RecorderTest, NoTextOfTheAttemptReachesAnyCommand) {
  auto recorder = make();
  recorder.device_scope("device-a");
  recorder.hotkey_status(registered());
  recorder.progressed(progress(1, Stage::admission));
  target::TargetRefusal refusal{target::TargetRefusalCause::secure(target::SecureEvidence::secureSubrole),
                                std::string("Zanzibarquux Secret Notes"),
                                {},
                                std::nullopt};
  recorder.ended(end_of(1, std::nullopt, {DictationRefusal{refusal}}), {});
  std::ostringstream all;
  for (const auto& c : queue_->take()) {
    all << c << "\n";
    if (const auto* enqueue = std::get_if<Command::Enqueue>(&c.value)) {
      all << protocol::json::canonical::serialize(enqueue->event.canonical_json()) << "\n";
    }
  }
  for (const auto& c : traces_->take()) {
    all << c << "\n";
    if (const auto* enqueue = std::get_if<tq::DictationTraceCommand::Enqueue>(&c.value)) {
      all << protocol::json::canonical::serialize(enqueue->trace.canonical_json()) << "\n";
    }
  }
  EXPECT_NE(all.str().find("admission.target.secure.secureSubrole"), std::string::npos);
  EXPECT_EQ(all.str().find("Zanzibarquux"), std::string::npos);
}

TEST_F(RecorderTest, ASuppressedAttemptOnlyClearsItsMarker) {
  auto recorder = make();
  recorder.device_scope("device-a");
  queue_->take();
  recorder.progressed(progress(1, Stage::connection));
  queue_->take();
  auto end = end_of(1, std::nullopt, {DictationCancel::SignedOut});
  end.suppression_level = 1;
  recorder.ended(end, {});
  EXPECT_EQ(names(queue_->take()), (std::vector<std::string>{"ReleasePractice", "Marker(none)"}));
  EXPECT_EQ(traces_->take().size(), 0u);
}

TEST_F(RecorderTest, AnEndWithASessionProvesTheServerWasReachable) {
  auto recorder = make();
  recorder.device_scope("device-a");
  queue_->take();
  auto end = end_of(1, std::nullopt);
  end.session_id = session(1);
  recorder.ended(end, {});
  EXPECT_EQ(names(queue_->take()), (std::vector<std::string>{"Connectivity", "ReleasePractice", "Enqueue(attempt)"}));
}

TEST_F(RecorderTest, TheTraceIsNamedAtFirstProgressAndAnchoredAtKeyDown) {
  auto recorder = make();
  recorder.set_execution_observed(true);
  recorder.device_scope("device-a");
  recorder.progressed(progress(1, Stage::capture));
  queue_->take();
  traces_->take();

  trace_clock_->advance(async::Duration::from_millis(10000));
  auto end = end_of(1, 1);
  DictationLatency latency;
  latency.mark(LatencyMark::keyDown, async::Duration::from_millis(4000));
  latency.mark(LatencyMark::terminal, async::Duration::from_millis(6000));
  end = end.with_latency(latency);
  end.trace_timing.actions.emplace_back(action(1), async::Duration::from_millis(5000));
  recorder.ended(end, {});
  EXPECT_EQ(traces_->size(), 0u);

  auto observation = observation_of(1);
  observation.trace = execution_trace(20, 30);
  recorder.observed(observation);
  const auto commands = traces_->take();
  ASSERT_EQ(commands.size(), 1u);
  const auto& enqueue = std::get<tq::DictationTraceCommand::Enqueue>(commands[0].value);
  EXPECT_EQ(enqueue.stamp, (rq::ReliabilityStamp{"device-a", 0}));
  // The first identifier named the attempt's event, the second its trace.
  EXPECT_EQ(enqueue.trace.attempt_id(), uuid(1));
  EXPECT_EQ(enqueue.trace.anchor_at(), kRecorderNow - 6000);
  ASSERT_EQ(enqueue.trace.steps().size(), 2u);
  EXPECT_EQ(enqueue.trace.steps()[1].start_offset_ms(), 1020);
  EXPECT_EQ(enqueue.trace.steps()[0].duration_ms(), 2000);
}

// The shell's answers may need a thread that itself waits for the recorder:
// each callback here runs a recorder operation on a second thread and waits
// for it, which deadlocks if the callback is made under the recorder's lock.
TEST_F(RecorderTest, CallbacksRunOutsideTheLocks) {
  std::optional<ReliabilityRecorder> shared;
  std::atomic<int> nested{0};
  const auto reentrant = [&](bool answer) {
    if (shared) {
      std::thread other([&] {
        shared->progressed(progress(50 + static_cast<std::uint64_t>(nested.fetch_add(1)), Stage::capture));
        (void)shared->generation();
      });
      other.join();
    }
    return answer;
  };
  shared = ReliabilityRecorder::with(
      facts(), queue_, [&] { return reentrant(true); }, [&] { return reentrant(true); }, wall_, ids_.source(), 8);
  shared->set_traces(traces_, trace_clock_);
  shared->device_scope("device-a");
  shared->switched_on();
  shared->privacy_seen_changed();
  shared->progressed(progress(1, Stage::capture));
  shared->hotkey_status(registered());
  shared->ended(end_of(1, std::nullopt), {});
  shared->observed(observation_of(3));
  shared->clear(false);
  EXPECT_GE(nested.load(), 8);
  EXPECT_EQ(shared->generation(), 1u);
}

TEST_F(RecorderTest, ManyThreadsReportEachAttemptOnce) {
  auto recorder = make();
  recorder.set_execution_observed(true);
  recorder.device_scope("device-a");
  queue_->take();
  traces_->take();
  constexpr std::uint64_t kThreads = 4;
  constexpr std::uint64_t kAttempts = 25;
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint64_t i = 0; i < kAttempts; ++i) {
        const std::uint64_t n = t * 1000 + i + 1;
        recorder.progressed(progress(n, Stage::capture));
        if (i % 2 == 0) recorder.observed(observation_of(n));
        recorder.ended(end_of(n, n), {});
        if (i % 2 == 1) recorder.observed(observation_of(n));
        if (i % 5 == 0) recorder.hotkey_status(registered());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto commands = queue_->take();
  std::set<std::string> events;
  std::size_t clearing = 0;
  for (const auto& c : commands) {
    if (name_of(c) != "Enqueue(attempt)") continue;
    const auto& event = std::get<generated::ReliabilityAttemptEvent>(as<Command::Enqueue>(c).event.value());
    EXPECT_TRUE(events.insert(event.event_id().text()).second);
    EXPECT_EQ(event.wire_result(), generated::ReliabilityWireResult::applied);
    if (as<Command::Enqueue>(c).clears_marker) ++clearing;
  }
  EXPECT_EQ(events.size(), kThreads * kAttempts);
  EXPECT_GE(clearing, 1u);
  EXPECT_EQ(traces_->size(), kThreads * kAttempts);
}

}  // namespace
}  // namespace velunor::session::reliability
