#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent::insertion_diagnostic_test {

using namespace std::chrono_literals;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using Diagnostic = InsertionDiagnostic;
using Phase = Diagnostic::Phase;
using Gate = Diagnostic::Gate;

const ActionExecution applied{ActionExecution::reported{ActionReport{ActionReport::applied{"a", std::nullopt}}}};
const ActionExecution invalidated{ActionExecution::invalidated{}};
const ActionExecution stale{ActionExecution::reported{
    ActionReport{ActionReport::stale{"a", std::nullopt, VelunorCore::StaleReason::textChanged}}}};

VelunorCore::InsertionTrace trace() {
  return VelunorCore::insertionTrace(
      VelunorCore::ContentTier::window,
      {VelunorCore::ActionAnchor{"00000000-0000-4000-8000-0000000000b1", "00000000-0000-4000-8000-0000000000a1",
                                 "00000000-0000-4000-8000-0000000000c1",
                                 VelunorCore::ActionPrecondition{{0, 0}, std::nullopt, std::nullopt, std::nullopt}},
       VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{"x"}}});
}

class RecorderTest : public ::testing::Test {
 protected:
  std::shared_ptr<InsertionDiagnosticRecorder> make(bool pasteOnly = false) {
    auto recorder = InsertionDiagnosticRecorder::make(pasteOnly, clock_, [this] { return detail_; });
    recorder->onStep = [this](const Diagnostic::Step& step, FallbackClock::Instant at) {
      hooked_.push_back({step.phase, at});
    };
    return recorder;
  }
  // Records the phases one after the other, 10 ms apart.
  void recordAll(InsertionDiagnosticRecorder& recorder, const std::vector<Phase>& phases) {
    for (const auto phase : phases) {
      host_.advance(10ms);
      recorder.record(phase, applied, trace());
    }
  }
  static std::vector<std::pair<Phase, std::chrono::nanoseconds>> kept(const InsertionDiagnosticRecorder& recorder) {
    std::vector<std::pair<Phase, std::chrono::nanoseconds>> steps;
    for (const auto& step : recorder.steps()) steps.emplace_back(step.phase, step.elapsed);
    return steps;
  }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::ManualHostClock host_;
  std::shared_ptr<FallbackClock> clock_ = std::make_shared<ContinuousFallbackClock>(host_, queue_);
  bool detail_ = true;
  std::vector<std::pair<Phase, FallbackClock::Instant>> hooked_;
};

TEST_F(RecorderTest, BeyondEightStepsTheLastPollOfTheFirstRunGoesFirst) {
  const auto recorder = make();
  recordAll(*recorder,
            {Phase::directWrite, Phase::pasteWrite, Phase::readbackPoll, Phase::readbackPoll, Phase::readbackPoll,
             Phase::readbackPoll, Phase::pasteSettled, Phase::restored, Phase::directSettled});
  EXPECT_TRUE(recorder->truncated());
  EXPECT_EQ(kept(*recorder), (std::vector<std::pair<Phase, std::chrono::nanoseconds>>{
                                 {Phase::directWrite, 10ms},
                                 {Phase::pasteWrite, 20ms},
                                 {Phase::readbackPoll, 30ms},
                                 {Phase::readbackPoll, 40ms},
                                 {Phase::readbackPoll, 50ms},
                                 {Phase::pasteSettled, 70ms},
                                 {Phase::restored, 80ms},
                                 {Phase::directSettled, 90ms},
                             }));
  // The hook saw every step, at the start plus its elapsed time.
  ASSERT_EQ(hooked_.size(), 9u);
  EXPECT_EQ(hooked_[5], (std::pair{Phase::readbackPoll, clock_->now() - 30ms}));
}

TEST_F(RecorderTest, BeyondEightStepsWithoutPollsTheOldestGoes) {
  const auto recorder = make();
  recordAll(*recorder,
            {Phase::directWrite, Phase::directSettled, Phase::pasteWrite, Phase::pasteSettled, Phase::restored,
             Phase::directWrite, Phase::directSettled, Phase::pasteWrite, Phase::pasteSettled});
  EXPECT_TRUE(recorder->truncated());
  ASSERT_EQ(recorder->steps().size(), 8u);
  EXPECT_EQ(recorder->steps().front().phase, Phase::directSettled);
  EXPECT_EQ(recorder->steps().front().elapsed, 20ms);
}

TEST_F(RecorderTest, TheGateOfAStepFollowsItsPhaseTraceAndExecution) {
  const struct {
    Phase phase;
    const ActionExecution* execution;
    bool traced;
    std::optional<Gate> gate;
  } rows[] = {
      {Phase::directWrite, &applied, true, Gate::entered},
      {Phase::directWrite, &stale, false, Gate::refused},
      {Phase::directWrite, &invalidated, false, Gate::invalidated},
      {Phase::pasteWrite, &invalidated, true, Gate::entered},
      {Phase::pasteWrite, &applied, false, Gate::refused},
      {Phase::directSettled, &invalidated, false, std::nullopt},
      {Phase::pasteSettled, &applied, true, std::nullopt},
      {Phase::restored, &applied, false, std::nullopt},
  };
  for (const auto& row : rows) {
    const auto recorder = make();
    recorder->record(row.phase, *row.execution, row.traced ? std::optional(trace()) : std::nullopt);
    ASSERT_EQ(recorder->steps().size(), 1u);
    const auto& step = recorder->steps().front();
    EXPECT_EQ(step.gate, row.gate) << rawValue(row.phase);
    EXPECT_EQ(step.trace.has_value(), row.traced) << rawValue(row.phase);
    EXPECT_EQ(step.result, Diagnostic::Outcome::of(*row.execution)) << rawValue(row.phase);
  }
  EXPECT_EQ(Diagnostic::Outcome::of(stale),
            (Diagnostic::Outcome{Diagnostic::Outcome::stale{VelunorCore::StaleReason::textChanged}}));
  EXPECT_EQ(Diagnostic::Outcome::of(invalidated), (Diagnostic::Outcome{Diagnostic::Outcome::invalidated{}}));
}

TEST_F(RecorderTest, APollIsDroppedWhileDetailIsOffOrRevokedAndTheDetailFollows) {
  const auto recorder = make();
  const auto detail = recorder->readbackDetail();
  EXPECT_EQ(recorder->readbackDetail().extra, detail.extra) << "the same detail on every read";
  EXPECT_TRUE(detail.isOn());

  recorder->record(Phase::directWrite, applied, trace());
  detail_ = false;
  recorder->record(Phase::readbackPoll, applied, trace());
  EXPECT_EQ(recorder->steps().size(), 1u);
  EXPECT_EQ(hooked_.size(), 1u) << "the hook heard nothing of the dropped poll";
  EXPECT_FALSE(detail.isOn());

  detail_ = true;
  recorder->revokeDetail();
  recorder->record(Phase::readbackPoll, applied, trace());
  EXPECT_TRUE(recorder->steps().empty());
  EXPECT_EQ(hooked_.size(), 1u);
  EXPECT_FALSE(detail.isOn());
  recorder->record(Phase::directSettled, applied, trace());
  EXPECT_EQ(recorder->steps().size(), 1u) << "other phases are still recorded";

  auto other = make();
  const auto orphan = other->readbackDetail();
  EXPECT_TRUE(orphan.isOn());
  // The detail holds its recorder weakly.
  std::weak_ptr<InsertionDiagnosticRecorder> weak = other;
  other.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(orphan.isOn());
}

TEST_F(RecorderTest, FinishingTakesTheRecordedFactsAndTheOutcomeWhenThereIsOne) {
  const auto recorder = make(true);
  EXPECT_EQ(recorder->route, Diagnostic::Route::pasteOnly);
  EXPECT_EQ(make(false)->route, Diagnostic::Route::direct);
  recorder->record(Phase::pasteWrite, applied, trace());
  recorder->transport = PasteTransportKind::keyboard;
  recorder->lookup = PasteLookupDiagnostic{PasteLookupDiagnostic::Menu::none, KeyboardPasteAvailability::available};

  const auto bare = recorder->finish(stale, std::nullopt);
  EXPECT_EQ(bare.route, Diagnostic::Route::pasteOnly);
  EXPECT_EQ(bare.steps, recorder->steps());
  EXPECT_EQ(bare.result, Diagnostic::Outcome::of(stale));
  EXPECT_EQ(bare.path, std::nullopt);
  EXPECT_EQ(bare.restore, RestoreOutcome::notNeeded);
  EXPECT_EQ(bare.ledger, std::nullopt);
  EXPECT_EQ(bare.transport, PasteTransportKind::keyboard);
  EXPECT_FALSE(bare.truncated);

  const auto full = recorder->finish(applied, ClipboardOutcome{ActionReport{ActionReport::applied{"a", std::nullopt}},
                                                               {FallbackPath::pasted{}},
                                                               RestoreOutcome::raced,
                                                               std::nullopt,
                                                               true});
  EXPECT_EQ(full.path, (FallbackPath{FallbackPath::pasted{}}));
  EXPECT_EQ(full.restore, RestoreOutcome::raced);
  EXPECT_EQ(full.ledger, std::nullopt);
}

TEST(InsertionDiagnosticNames, RawValuesAreTheCaseNames) {
  EXPECT_EQ(rawValue(Diagnostic::Route::clipboardEditor), "clipboardEditor");
  EXPECT_EQ(insertionRoute("fallback"), Diagnostic::Route::fallback);
  EXPECT_EQ(insertionPhase("readbackPoll"), Phase::readbackPoll);
  EXPECT_EQ(rawValue(Phase::restored), "restored");
  EXPECT_EQ(insertionGate("invalidated"), Gate::invalidated);
  EXPECT_EQ(insertionLedgerDecision("expired"), Diagnostic::LedgerDecision::expired);
  for (const auto* raw : {"", "Direct", "direct ", "poll"}) {
    EXPECT_EQ(insertionRoute(raw), std::nullopt) << raw;
    EXPECT_EQ(insertionPhase(raw), std::nullopt) << raw;
    EXPECT_EQ(insertionGate(raw), std::nullopt) << raw;
    EXPECT_EQ(insertionLedgerDecision(raw), std::nullopt) << raw;
  }
}

}  // namespace VelunorAgent::insertion_diagnostic_test
