#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/execution_observer.hpp"

namespace VelunorAgent::execution_observer_test {
namespace {

using namespace std::chrono_literals;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::ExecutionObservation;
using Name = VelunorCore::DictationTraceStepName;

const std::string actionId = "00000000-0000-4000-8000-0000000000a1";
const ActionExecution applied{ActionExecution::reported{ActionReport{ActionReport::applied{actionId, std::nullopt}}}};

// A clock the test moves by hand.
class HandClock final : public FallbackClock {
 public:
  Instant now() const override { return now_; }
  boost::asio::awaitable<bool> sleep(std::chrono::nanoseconds duration) override {
    now_ += duration;
    co_return true;
  }
  Instant now_ = 1s;
};

VelunorCore::InsertionRequest action() {
  return {VelunorCore::ActionAnchor{actionId, actionId, "00000000-0000-4000-8000-000000000001", {}},
          VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{"words"}}};
}

ClearedTarget target() {
  ClearedTarget cleared;
  cleared.target.id = "00000000-0000-4000-8000-000000000001";
  cleared.target.facts.bundleId = "com.example.editor";
  cleared.target.facts.role = VelunorCore::TargetRole::textField;
  cleared.target.facts.insertion = VelunorCore::InsertionRoute::direct;
  return cleared;
}

InsertionDiagnostic diagnosticWithAWrite() {
  InsertionDiagnostic diagnostic;
  diagnostic.result = {InsertionDiagnostic::Outcome::applied{}};
  diagnostic.steps = {{InsertionDiagnostic::Phase::directWrite,
                       10ms,
                       InsertionDiagnostic::Gate::entered,
                       std::nullopt,
                       {InsertionDiagnostic::Outcome::applied{}}}};
  return diagnostic;
}

class ObserverTest : public ::testing::Test {
 protected:
  std::shared_ptr<ExecutionObserver> make(bool tracing = true) {
    auto observer = ExecutionObserver::make([this] { return detail_; }, tracing, clock_);
    observer->onObservation = [this](const ExecutionObservation& observed) { observed_.push_back(observed); };
    return observer;
  }

  bool detail_ = true;
  std::shared_ptr<HandClock> clock_ = std::make_shared<HandClock>();
  std::vector<ExecutionObservation> observed_;
};

TEST_F(ObserverTest, DetailAtOpeningStartsTheTraceAndDetailAtClosingKeepsTheSteps) {
  const struct {
    const char* what;
    bool tracing;
    bool atOpening;
    bool atClosing;
    bool diagnostic;
    bool trace;
  } rows[] = {
      {"on throughout", true, true, true, true, true},
      {"off at opening, on at closing", true, false, true, true, false},
      {"on at opening, off at closing", true, true, false, false, false},
      {"tracing off", false, true, true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    observed_.clear();
    const auto observer = make(row.tracing);
    detail_ = row.atOpening;
    const auto slot = observer->opened(action(), target());
    observer->passed();
    observer->collect(diagnosticWithAWrite());
    clock_->now_ += 20ms;
    detail_ = row.atClosing;
    observer->closed(slot, applied);
    ASSERT_EQ(observed_.size(), 1u);
    EXPECT_EQ(observed_[0].diagnostic.has_value(), row.diagnostic);
    EXPECT_EQ(observed_[0].trace.has_value(), row.trace);
    EXPECT_EQ(observed_[0].failedCheck, VelunorCore::ReliabilityFailedCheck::none);
    EXPECT_EQ(observed_[0].ledger, VelunorCore::ReliabilityLedger::finished);
    EXPECT_TRUE(observer->open().empty());
  }
}

TEST_F(ObserverTest, ClearedDiagnosticsStayClearedForTheActionsThenOpen) {
  const auto observer = make();
  const auto slot = observer->opened(action(), target());
  observer->clearDiagnostics();
  observer->collect(diagnosticWithAWrite());
  observer->closed(slot, applied);
  ASSERT_EQ(observed_.size(), 1u);
  EXPECT_FALSE(observed_[0].diagnostic);
  EXPECT_FALSE(observed_[0].trace);
  EXPECT_EQ(observed_[0].gate, VelunorCore::ReliabilityGate::entered) << "the codes are still collected";
}

TEST_F(ObserverTest, ActionsOpenSideBySideCloseWithoutEachOthersFacts) {
  const auto observer = make();
  const auto first = observer->opened(action(), target());
  observer->collect(InsertionDiagnostic::Step{}, clock_->now());
  observer->reaimed({ReaimStop::notMoved, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(first->log->events.size(), 3u) << "alone, the opening run, the step and the re-aim";
  const auto second = observer->opened(action(), target());
  observer->collect(ActionGateRefusal{ActionGateRefusal::mutationGate{}});
  observer->collect(InsertionDiagnostic::Step{}, clock_->now());
  observer->reaimed({ReaimStop::notMoved, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(first->log->events.size(), 3u) << "beside another action nothing is attributed";
  EXPECT_EQ(second->log->events.size(), 1u);
  observer->closed(first, applied);
  observer->closed(second, applied);
  ASSERT_EQ(observed_.size(), 2u);
  for (const auto& observed : observed_) {
    EXPECT_FALSE(observed.joined);
    EXPECT_EQ(observed.failedCheck, std::nullopt);
    EXPECT_FALSE(observed.trace);
  }
}

TEST_F(ObserverTest, ARetargetStartsTheFactsAfreshWhileTheTraceKeepsBothRuns) {
  const auto observer = make();
  const auto slot = observer->opened(action(), target());
  observer->collect(ActionGateRefusal{ActionGateRefusal::revalidation{RevalidationRefusal::focusChanged}});
  observer->collect(diagnosticWithAWrite());
  clock_->now_ += 30ms;
  observer->retargeted();
  observer->closed(slot, applied);
  ASSERT_EQ(observed_.size(), 1u);
  EXPECT_EQ(observed_[0].failedCheck, VelunorCore::ReliabilityFailedCheck::none);
  EXPECT_EQ(observed_[0].gate, std::nullopt);
  ASSERT_TRUE(observed_[0].trace);
  int runs = 0;
  for (const auto& step : observed_[0].trace->steps) runs += step.name == Name::clientExecutionRun ? 1 : 0;
  EXPECT_EQ(runs, 2);
}

TEST_F(ObserverTest, AnExpiredActionIsObservedWithoutASlotAndOnlyWhenSomeoneListens) {
  const auto observer = make();
  observer->expired(action(), target());
  ASSERT_EQ(observed_.size(), 1u);
  const auto& observed = observed_[0];
  EXPECT_EQ(observed.execution, (ActionExecution{ActionExecution::invalidated{}}));
  EXPECT_EQ(observed.ledger, VelunorCore::ReliabilityLedger::expired);
  EXPECT_EQ(observed.failedCheck, VelunorCore::ReliabilityFailedCheck::leaseLost);
  EXPECT_TRUE(observed.joined);
  EXPECT_EQ(observed.route, VelunorCore::ReliabilityRoute::direct);
  EXPECT_EQ(observed.gate, std::nullopt);
  EXPECT_EQ(observed.writes, std::nullopt);
  EXPECT_TRUE(observer->open().empty());

  observer->onObservation = nullptr;
  observer->expired(action(), target());
  const auto slot = observer->opened(action(), target());
  observer->closed(slot, applied);
  EXPECT_EQ(observed_.size(), 1u);
  EXPECT_TRUE(observer->open().empty());
}

TEST_F(ObserverTest, AnAttachedExecutorAndItsObserverNeverKeepEachOtherAlive) {
  // Only the executor's hooks are used here.
  auto executor = std::make_shared<ClipboardFallbackExecutor>(ClipboardFallbackExecutor::Parts{
      nullptr, ActionGate{nullptr, MutationGate{nullptr, nullptr}, {}, {}, {}, nullptr}, nullptr, nullptr, nullptr,
      nullptr, nullptr, clock_, nullptr, nullptr, nullptr, nullptr, nullptr});
  std::vector<ClipboardOutcome> earlier;
  executor->setOnOutcome([&](const ClipboardOutcome& outcome) { earlier.push_back(outcome); });
  auto observer = make();
  observer->attach(executor);
  EXPECT_EQ(executor.use_count(), 1);
  EXPECT_EQ(observer.use_count(), 1);

  const auto slot = observer->opened(action(), target());
  const ClipboardOutcome outcome{ActionReport{ActionReport::applied{actionId, std::nullopt}},
                                 FallbackPath{FallbackPath::pasted{}}, RestoreOutcome::restored, std::nullopt, true};
  executor->onOutcome()(outcome);
  observer->closed(slot, applied);
  ASSERT_EQ(observed_.size(), 1u);
  EXPECT_EQ(observed_[0].usedClipboard, true);
  EXPECT_EQ(earlier.size(), 1u);

  observer.reset();
  executor->onOutcome()(outcome);
  EXPECT_EQ(earlier.size(), 2u) << "the chain's own hook still runs";
  auto another = make();
  another->attach(executor);
  executor.reset();
  another->clearDiagnostics();
}

}  // namespace
}  // namespace VelunorAgent::execution_observer_test
