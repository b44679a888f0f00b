// The connection lines: a dictation's two stages timed on the host clock,
// each token read, and nothing at all unless the user saw the privacy page
// and turned reliability diagnostics on.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorApp/connection_diagnostics.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/recording_log.hpp"
#include "target_desktop.hpp"

namespace VelunorApp::connection_diagnostics_test {
namespace {

using namespace std::chrono_literals;
using VelunorAgent::testing::MemoryLocalPreferences;
using VelunorCore::CoreEvent;
using VelunorCore::DictationAttemptId;
using VelunorCore::DictationFailure;
using VelunorCore::DictationPhase;
using VelunorCore::ReliabilityStage;
using VelunorShellSupport::IdentityFailure;
using Lines = std::vector<std::string>;

CoreEvent started(std::uint64_t attempt) {
  return {CoreEvent::started{DictationAttemptId{attempt}, {VelunorCore::RequestedOperation::insert, {}, {}, true}}};
}
CoreEvent progress(ReliabilityStage stage) {
  return {CoreEvent::attemptProgress{{DictationAttemptId{1}, stage, "session-1", false}}};
}
CoreEvent failed(DictationFailure failure) {
  return {CoreEvent::phase{{DictationPhase::failed{DictationAttemptId{1}, std::move(failure)}}}};
}
CoreEvent ended() { return {CoreEvent::attemptEnded{nullptr}}; }

// A step of a dictation as the diagnostics see it: an event, or time passing.
using Step = std::variant<CoreEvent, std::chrono::nanoseconds>;

struct ConnectionLines : ::testing::Test {
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::ManualHostClock clock;
  VelunorPlatform::Simulated::RecordingLog log;
  std::shared_ptr<MemoryLocalPreferences> preferences = std::make_shared<MemoryLocalPreferences>();
  std::shared_ptr<ConnectionDiagnostics> diagnostics;

  ConnectionLines() {
    queue.poll();  // this thread is the main thread
    preferences->seen = true;
    preferences->diagnostics = true;
    diagnostics = std::make_shared<ConnectionDiagnostics>(preferences, log, clock, queue);
  }

  void run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      if (const auto* event = std::get_if<CoreEvent>(&step)) {
        diagnostics->record(*event);
      } else {
        clock.advance(std::get<std::chrono::nanoseconds>(step));
      }
    }
  }
  Lines texts() const {
    Lines out;
    for (const auto& line : log.lines()) out.push_back(line.text);
    return out;
  }
};

TEST_F(ConnectionLines, EachStageIsWrittenOnceWithItsOwnMilliseconds) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    Lines lines;
    std::optional<std::string_view> open;
  } cases[] = {
      {"a normal connection",
       {started(1), 120ms, progress(ReliabilityStage::connection), 45ms + 999us,
        progress(ReliabilityStage::transcription), 1s, progress(ReliabilityStage::transcription)},
       {"Dictation opening: ready after 120 ms", "Dictation acceptance: accepted after 45 ms"},
       std::nullopt},
      {"offline before the connection",
       {started(1), 30ms, failed({DictationFailure::offline{}})},
       {"Dictation opening: offline after 30 ms"},
       std::nullopt},
      {"offline while waiting for acceptance",
       {started(1), 5ms, progress(ReliabilityStage::connection), 2s, failed({DictationFailure::offline{}})},
       {"Dictation opening: ready after 5 ms", "Dictation acceptance: offline after 2000 ms"},
       std::nullopt},
      {"transcription with no stage open", {5ms, progress(ReliabilityStage::transcription)}, {}, std::nullopt},
      {"two starts in a row",
       {started(1), 10ms, started(2), 5ms, progress(ReliabilityStage::connection)},
       {"Dictation opening: ready after 5 ms"},
       "acceptance"},
      {"the attempt ends before it connects",
       {started(1), 10ms, ended(), failed({DictationFailure::offline{}}), progress(ReliabilityStage::transcription)},
       {},
       std::nullopt},
      {"other failures and stages leave the stage open",
       {started(1), 10ms, failed({DictationFailure::signedOut{}}), progress(ReliabilityStage::capture),
        progress(ReliabilityStage::authentication), CoreEvent{CoreEvent::busy{true}}, 10ms,
        progress(ReliabilityStage::connection)},
       {"Dictation opening: ready after 20 ms"},
       "acceptance"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    VelunorPlatform::Simulated::RecordingLog fresh;
    diagnostics = std::make_shared<ConnectionDiagnostics>(preferences, fresh, clock, queue);
    run(row.steps);
    Lines written;
    for (const auto& line : fresh.lines()) {
      written.push_back(line.text);
      EXPECT_EQ(line.subsystem, "app.velunor.mac");
      EXPECT_EQ(line.category, "DictationConnection");
      EXPECT_EQ(line.level, VelunorPlatform::LogLevel::notice);
    }
    EXPECT_EQ(written, row.lines);
    EXPECT_EQ(diagnostics->openStage(), row.open);
  }
}

TEST_F(ConnectionLines, WithoutBothFlagsNothingIsWrittenAndNoStageIsKept) {
  const struct {
    const char* name;
    bool seen;
    bool on;
    bool store;
  } cases[] = {
      {"privacy page not seen", false, true, true},
      {"diagnostics off", true, false, true},
      {"neither", false, false, true},
      {"no preference store", true, true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    preferences->seen = row.seen;
    preferences->diagnostics = row.on;
    diagnostics = std::make_shared<ConnectionDiagnostics>(row.store ? preferences : nullptr, log, clock, queue);
    EXPECT_FALSE(diagnostics->enabled());
    run({started(1), 10ms});
    EXPECT_EQ(diagnostics->openStage(), std::nullopt);
    run({progress(ReliabilityStage::connection), 10ms, progress(ReliabilityStage::transcription)});
    diagnostics->tokenReadHandler()(3ms, std::nullopt);
    queue.poll();
    EXPECT_EQ(texts(), Lines{});
  }
}

TEST_F(ConnectionLines, TurningTheGateOffDropsTheOpenStage) {
  run({started(1), 10ms});
  preferences->diagnostics = false;
  run({CoreEvent{CoreEvent::lastHeard{true}}});
  EXPECT_EQ(diagnostics->openStage(), std::nullopt);
  // Back on: the dictation's first stage is gone, only the second is timed.
  preferences->diagnostics = true;
  run({10ms, progress(ReliabilityStage::connection), 7ms, progress(ReliabilityStage::transcription)});
  EXPECT_EQ(texts(), Lines{"Dictation acceptance: accepted after 7 ms"});
}

TEST_F(ConnectionLines, ATokenReadIsWrittenFromTheMainThreadWithItsOutcome) {
  const auto handler = diagnostics->tokenReadHandler();
  // The identity port reports from its own thread; the line waits for the
  // main thread.
  std::thread([&] {
    handler(250ms + 900us, std::nullopt);
    handler(7ms, IdentityFailure::rateLimited);
    handler(0ns, IdentityFailure::signedOut);
  }).join();
  EXPECT_EQ(texts(), Lines{});
  queue.poll();
  EXPECT_EQ(texts(), (Lines{"Token read: ready after 250 ms", "Token read: rateLimited after 7 ms",
                            "Token read: signedOut after 0 ms"}));
  // The gate is read when the line is written, not when the read is
  // reported.
  handler(1ms, std::nullopt);
  preferences->seen = false;
  queue.poll();
  EXPECT_EQ(texts().size(), 3u);
}

TEST_F(ConnectionLines, ATokenReadReportedAfterTheDiagnosticsAreGoneWritesNothing) {
  const auto handler = diagnostics->tokenReadHandler();
  handler(5ms, std::nullopt);
  diagnostics.reset();
  handler(6ms, std::nullopt);
  queue.poll();
  EXPECT_EQ(texts(), Lines{});
}

}  // namespace
}  // namespace VelunorApp::connection_diagnostics_test
