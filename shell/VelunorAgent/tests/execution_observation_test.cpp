#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "VelunorAgent/Execution/Record/execution_observation.hpp"

namespace VelunorAgent::execution_observation_test {
namespace {

using namespace std::chrono_literals;
using Diagnostic = InsertionDiagnostic;
using Phase = Diagnostic::Phase;
using Step = Diagnostic::Step;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::ExecutionObservation;
using VelunorCore::InsertionTrace;

const std::string actionId = "00000000-0000-4000-8000-0000000000a1";
const ActionExecution applied{ActionExecution::reported{ActionReport{ActionReport::applied{actionId, std::nullopt}}}};
const Diagnostic::Outcome appliedOutcome{Diagnostic::Outcome::applied{}};

FocusedTarget editorField() {
  FocusedTarget facts;
  facts.bundleId = "com.example.editor";
  facts.role = VelunorCore::TargetRole::webContent;
  facts.operations = {true, false, true, false};
  facts.insertion = VelunorCore::InsertionRoute::direct;
  return facts;
}

InsertionTrace traceWith(std::optional<VelunorCore::Readback> readback) {
  InsertionTrace trace{};
  trace.tier = VelunorCore::ContentTier::length;
  trace.write = VelunorCore::WriteOutcome::accepted;
  trace.readback = readback;
  trace.writes = 1;
  return trace;
}

Step step(Phase phase, std::chrono::nanoseconds elapsed, std::optional<InsertionTrace> trace = std::nullopt,
          std::optional<Diagnostic::Gate> gate = std::nullopt) {
  return {phase, elapsed, gate, std::move(trace), appliedOutcome};
}

ExecutionObservation observe(const std::optional<Diagnostic>& diagnostic, bool joined = true,
                             std::optional<ActionGateRefusal> refusal = std::nullopt, bool detail = true,
                             std::optional<ClipboardOutcome> outcome = std::nullopt) {
  return ExecutionObservations::observation(actionId, VelunorCore::ReliabilityOperation::insert, editorField(), applied,
                                            VelunorCore::ReliabilityLedger::none, diagnostic, outcome, joined, refusal,
                                            detail);
}

TEST(ExecutionObservation, ADiagnosticWithoutStepsCountsNothingAndTimesNothing) {
  const auto observed = observe(Diagnostic{});
  EXPECT_EQ(observed.gate, std::nullopt);
  EXPECT_EQ(observed.executionMs, std::nullopt);
  EXPECT_EQ(observed.settleMs, std::nullopt);
  EXPECT_EQ(observed.restoreMs, std::nullopt);
  EXPECT_EQ(observed.writeOutcome, VelunorCore::ReliabilityWriteOutcome::none);
  EXPECT_EQ(observed.readback, VelunorCore::ReliabilityReadback::none);
  EXPECT_EQ(observed.tier, std::nullopt);
  EXPECT_EQ(observed.writes, 0);
  EXPECT_EQ(observed.textReads, 0);
  EXPECT_EQ(observed.settlePolls, 0);
  EXPECT_EQ(observed.pasteMenu, VelunorCore::ReliabilityPasteMenu::notLooked);
  EXPECT_EQ(observed.targetRole, VelunorCore::ReliabilityTargetRole::webContent);
  EXPECT_EQ(observed.route, VelunorCore::ReliabilityRoute::direct);
}

TEST(ExecutionObservation, AGateRefusalIsTimedToItAndNamedOnlyWhenTheActionWasAlone) {
  Diagnostic refused;
  refused.steps = {step(Phase::directWrite, 35ms, std::nullopt, Diagnostic::Gate::refused)};
  const ActionGateRefusal check{ActionGateRefusal::mutationGate{}};
  const auto alone = observe(refused, true, check);
  EXPECT_EQ(alone.gate, VelunorCore::ReliabilityGate::refused);
  EXPECT_EQ(alone.writeOutcome, VelunorCore::ReliabilityWriteOutcome::none);
  EXPECT_EQ(alone.executionMs, 35);
  EXPECT_EQ(alone.failedCheck, VelunorCore::ReliabilityFailedCheck::mutationGate);
  EXPECT_EQ(observe(refused, false, check).failedCheck, std::nullopt) << "overlapped";
  EXPECT_EQ(observe(refused, true).failedCheck, VelunorCore::ReliabilityFailedCheck::none) << "joined, no refusal";
}

TEST(ExecutionObservation, TheLastTraceGivesTheReadbackFactsAndBoundedCounts) {
  Diagnostic noReadback;
  noReadback.lookup = PasteLookupDiagnostic{PasteLookupDiagnostic::Menu::none, std::nullopt};
  noReadback.steps = {step(Phase::directWrite, 10ms, traceWith(std::nullopt))};
  const auto unread = observe(noReadback);
  EXPECT_EQ(unread.tier, VelunorCore::ReliabilityTier::length);
  EXPECT_EQ(unread.readback, VelunorCore::ReliabilityReadback::none);
  EXPECT_EQ(unread.lengthCheck, std::nullopt);
  EXPECT_EQ(unread.origin, std::nullopt);
  EXPECT_EQ(unread.caretCheck, std::nullopt);
  EXPECT_EQ(unread.recheck, std::nullopt);
  EXPECT_EQ(unread.pasteMenu, VelunorCore::ReliabilityPasteMenu::none);
  EXPECT_EQ(unread.writeOutcome, VelunorCore::ReliabilityWriteOutcome::accepted);

  auto busy = traceWith(VelunorCore::Readback{VelunorCore::Readback::matches{}});
  busy.writes = 3;
  busy.textReads = 25;
  busy.settlePolls = 9;
  Diagnostic counted;
  counted.steps = {step(Phase::directWrite, 10ms, traceWith(std::nullopt)), step(Phase::directSettled, 20ms, busy)};
  const auto observed = observe(counted);
  EXPECT_EQ(observed.writes, 1);
  EXPECT_EQ(observed.textReads, 10);
  EXPECT_EQ(observed.settlePolls, 4);
  EXPECT_EQ(observed.readback, VelunorCore::ReliabilityReadback::matches);
  EXPECT_EQ(observed.recheck, VelunorCore::ReliabilityRecheck::none);
  EXPECT_TRUE(observed.lengthCheck.has_value());
}

TEST(ExecutionObservation, DurationsAndStepTimesAreWholeMillisecondsWithinAMinuteAndNeverGoBack) {
  Diagnostic slow;
  slow.path = FallbackPath{FallbackPath::pasted{}};
  slow.restore = RestoreOutcome::raced;
  slow.steps = {step(Phase::pasteWrite, 120'900us), step(Phase::readbackPoll, 80ms), step(Phase::pasteSettled, 70s),
                step(Phase::restored, 70s + 300ms)};
  const auto observed = observe(slow);
  EXPECT_EQ(observed.executionMs, 120);
  EXPECT_EQ(observed.settleMs, 60'000);
  EXPECT_EQ(observed.restoreMs, 300);
  EXPECT_EQ(observed.usedClipboard, true);
  EXPECT_EQ(observed.pasteAccepted, false);
  EXPECT_EQ(observed.restore, VelunorCore::ReliabilityRestore::raced);
  EXPECT_EQ(observed.fallbackPath, VelunorCore::ReliabilityFallbackPath::pasted);
  ASSERT_TRUE(observed.diagnostic);
  std::vector<std::int64_t> elapsed;
  std::vector<VelunorCore::ReliabilityDiagnosticStepV3Result> results;
  for (const auto& converted : observed.diagnostic->steps) {
    elapsed.push_back(converted.elapsedMs);
    results.push_back(converted.result);
  }
  EXPECT_EQ(elapsed, (std::vector<std::int64_t>{120, 120, 60'000, 60'000}));
  using Result = VelunorCore::ReliabilityDiagnosticStepV3Result;
  EXPECT_EQ(results, (std::vector{Result::passed, Result::observed, Result::passed, Result::failed}));
  EXPECT_EQ(observed.diagnostic->steps[3].stage, VelunorCore::ReliabilityStage::clipboardRestoration);
  EXPECT_EQ(observed.diagnostic->supportsReadSelection, true);
  EXPECT_EQ(observed.diagnostic->supportsReadSurroundingText, false);
}

TEST(ExecutionObservation, DetailKeepsTheFirstEightStepsOnlyWhenIncluded) {
  Diagnostic many;
  many.truncated = true;
  for (int index = 0; index < 12; ++index) many.steps.push_back(step(Phase::readbackPoll, index * 10ms));
  const auto detailed = observe(many);
  ASSERT_TRUE(detailed.diagnostic);
  EXPECT_EQ(detailed.diagnostic->steps.size(), 8u);
  EXPECT_EQ(detailed.diagnostic->steps.back().elapsedMs, 70);
  EXPECT_EQ(detailed.diagnostic->completeness, VelunorCore::ReliabilityDiagnosticCompleteness::truncated);
  EXPECT_EQ(observe(many, true, std::nullopt, false).diagnostic, std::nullopt);
}

TEST(ExecutionObservation, WithoutADiagnosticOnlyTheOutcomeSpeaks) {
  const ClipboardOutcome outcome{ActionReport{ActionReport::applied{actionId, std::nullopt}},
                                 FallbackPath{FallbackPath::pasted{}}, RestoreOutcome::restored, std::nullopt, true};
  const auto observed = observe(std::nullopt, true, std::nullopt, true, outcome);
  EXPECT_EQ(observed.restore, VelunorCore::ReliabilityRestore::restored);
  EXPECT_EQ(observed.usedClipboard, true);
  EXPECT_EQ(observed.pasteAccepted, true);
  EXPECT_EQ(observed.writes, std::nullopt);
  EXPECT_EQ(observed.gate, std::nullopt);
  EXPECT_EQ(observed.diagnostic, std::nullopt);
  const auto bare = observe(std::nullopt);
  EXPECT_EQ(bare.restore, std::nullopt);
  EXPECT_EQ(bare.usedClipboard, std::nullopt);
}

TEST(ExecutionObservation, TheTraceRootCarriesTheRouteTheResultWhenThereIsOneAndTheTargetCodes) {
  using Key = VelunorCore::DictationTraceAttributeKey;
  const auto keysOf = [](const ExecutionTrace::Codes& codes) {
    std::vector<Key> keys;
    for (const auto& [key, value] : codes) keys.push_back(key);
    return keys;
  };
  EXPECT_EQ(keysOf(ExecutionObservations::traceCodes(observe(std::nullopt))),
            (std::vector{Key::velunorRoute, Key::velunorSupportedApp, Key::velunorAppClass, Key::velunorTargetRole}));
  const auto written = ExecutionObservations::traceCodes(observe(Diagnostic{}));
  EXPECT_EQ(keysOf(written), (std::vector{Key::velunorRoute, Key::velunorResult, Key::velunorSupportedApp,
                                          Key::velunorAppClass, Key::velunorTargetRole}));
  EXPECT_EQ(written[1].second, (VelunorCore::ExecutionTraceValue{VelunorCore::ExecutionTraceValue::result{
                                   VelunorCore::ReliabilityWriteOutcome::none}}));
}

}  // namespace
}  // namespace VelunorAgent::execution_observation_test
