#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Record/execution_trace.hpp"

namespace VelunorAgent::execution_trace_test {
namespace {

using namespace std::chrono_literals;
using Event = ExecutionTrace::Event;
using Name = VelunorCore::DictationTraceStepName;
using Status = VelunorCore::DictationTraceStatus;
using Key = VelunorCore::DictationTraceAttributeKey;
using Value = VelunorCore::ExecutionTraceValue;
using Phase = InsertionDiagnostic::Phase;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;

const ActionExecution applied{ActionExecution::reported{
    ActionReport{ActionReport::applied{"00000000-0000-4000-8000-0000000000a1", std::nullopt}}}};
const ExecutionTrace::Instant opened = 5s;

Event at(std::chrono::nanoseconds after, decltype(Event::what) what) { return {opened + after, std::move(what)}; }

Event stepAt(std::chrono::nanoseconds after, Phase phase,
             std::optional<VelunorCore::Readback> readback = std::nullopt) {
  VelunorCore::InsertionTrace trace{};
  trace.tier = VelunorCore::ContentTier::window;
  trace.write = VelunorCore::WriteOutcome::accepted;
  trace.readback = readback;
  return at(after, Event::step{{phase, after, std::nullopt, trace, {InsertionDiagnostic::Outcome::applied{}}}});
}

Event finishedAt(std::chrono::nanoseconds after,
                 InsertionDiagnostic::Route route = InsertionDiagnostic::Route::direct) {
  InsertionDiagnostic diagnostic;
  diagnostic.route = route;
  diagnostic.result = {InsertionDiagnostic::Outcome::applied{}};
  return at(after, Event::finished{diagnostic});
}

VelunorCore::ExecutionTraceRecord build(std::vector<Event> events, std::chrono::nanoseconds closed = 100ms) {
  return ExecutionTrace::build({opened, std::move(events)}, opened + closed, applied,
                               {{Key::velunorRoute, Value{Value::route{VelunorCore::ReliabilityRoute::direct}}}});
}

std::vector<Name> namesOf(const VelunorCore::ExecutionTraceRecord& trace) {
  std::vector<Name> names;
  for (const auto& step : trace.steps) names.push_back(step.name);
  return names;
}

std::optional<Value> attribute(const VelunorCore::ExecutionTraceStep& step, Key key) {
  for (const auto& [found, value] : step.attributes)
    if (found == key) return value;
  return std::nullopt;
}

TEST(ExecutionTrace, AnAppliedWriteIsARunOfTimedNodesInLogOrder) {
  const auto trace = build({at(10ms, Event::check{}), stepAt(20ms, Phase::directWrite),
                            stepAt(70ms, Phase::readbackPoll, VelunorCore::Readback{VelunorCore::Readback::matches{}}),
                            stepAt(80ms, Phase::directSettled), finishedAt(80ms)});
  EXPECT_EQ(namesOf(trace),
            (std::vector{Name::clientExecution, Name::clientExecutionRun, Name::clientExecutionRevalidation,
                         Name::clientExecutionGate, Name::clientExecutionDirectWrite, Name::clientExecutionReadbackPoll,
                         Name::clientExecutionDirectSettle}));
  const struct {
    std::optional<std::int64_t> parent;
    std::int64_t start;
    std::int64_t duration;
  } expected[] = {{std::nullopt, 0, 100}, {0, 0, 100}, {1, 0, 10}, {1, 10, 0}, {1, 10, 10}, {1, 20, 50}, {1, 70, 10}};
  ASSERT_EQ(trace.steps.size(), std::size(expected));
  for (std::size_t index = 0; index < trace.steps.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(trace.steps[index].parent, expected[index].parent);
    EXPECT_EQ(trace.steps[index].startOffsetMs, expected[index].start);
    EXPECT_EQ(trace.steps[index].durationMs, expected[index].duration);
    EXPECT_EQ(trace.steps[index].status, Status::ok);
  }
  EXPECT_FALSE(trace.truncated);
  EXPECT_EQ(attribute(trace.steps[0], Key::velunorRoute), (Value{Value::route{VelunorCore::ReliabilityRoute::direct}}));
  EXPECT_EQ(attribute(trace.steps[2], Key::velunorRefusal),
            (Value{Value::refusal{VelunorCore::ReliabilityFailedCheck::none}}));
  EXPECT_EQ(attribute(trace.steps[3], Key::velunorGate), (Value{Value::gate{VelunorCore::ReliabilityGate::entered}}));
  EXPECT_EQ(attribute(trace.steps[4], Key::velunorResult),
            (Value{Value::result{VelunorCore::ReliabilityWriteOutcome::accepted}}));
  EXPECT_EQ(attribute(trace.steps[5], Key::velunorReadback),
            (Value{Value::readback{VelunorCore::ReliabilityReadbackAvailability::available}}));
}

TEST(ExecutionTrace, AGateRefusalShowsWhichCheckRefused) {
  const auto moved = build(
      {at(10ms, Event::check{ActionGateRefusal{ActionGateRefusal::revalidation{RevalidationRefusal::focusChanged}}})});
  EXPECT_EQ(namesOf(moved),
            (std::vector{Name::clientExecution, Name::clientExecutionRun, Name::clientExecutionRevalidation}));
  EXPECT_EQ(moved.steps[2].status, Status::refused);
  EXPECT_EQ(attribute(moved.steps[2], Key::velunorRefusal),
            (Value{Value::refusal{VelunorCore::ReliabilityFailedCheck::focusChanged}}));

  const auto untrusted = build({at(10ms, Event::check{ActionGateRefusal{ActionGateRefusal::mutationGate{}}})});
  ASSERT_EQ(untrusted.steps.size(), 4u);
  EXPECT_EQ(untrusted.steps[2].status, Status::ok);
  EXPECT_EQ(untrusted.steps[3].status, Status::refused);
  EXPECT_EQ(attribute(untrusted.steps[3], Key::velunorGate),
            (Value{Value::gate{VelunorCore::ReliabilityGate::refused}}));
}

TEST(ExecutionTrace, ARetargetOpensASecondRunAndAThirdIsIgnored) {
  const auto trace = build(
      {at(0ms, Event::run{}), finishedAt(30ms), at(40ms, Event::run{}), at(50ms, Event::run{}), finishedAt(60ms)});
  EXPECT_EQ(namesOf(trace), (std::vector{Name::clientExecution, Name::clientExecutionRun, Name::clientExecutionRun}));
  EXPECT_EQ(trace.steps[1].durationMs, 100) << "a finished run keeps its end at the close";
  EXPECT_EQ(trace.steps[2].startOffsetMs, 40);
  EXPECT_EQ(attribute(trace.steps[2], Key::velunorRun), (Value{Value::number{2}}));
}

TEST(ExecutionTrace, APasteOnlyPollCannotReadTheFieldByItsNature) {
  const auto trace = build(
      {stepAt(50ms, Phase::readbackPoll,
              VelunorCore::Readback{VelunorCore::Readback::unavailable{VelunorCore::ReadbackGap::textUnreadable}}),
       finishedAt(60ms, InsertionDiagnostic::Route::pasteOnly)});
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(trace.steps[2].status, Status::ok);
  EXPECT_EQ(attribute(trace.steps[2], Key::velunorReadback),
            (Value{Value::readback{VelunorCore::ReliabilityReadbackAvailability::structurallyUnavailable}}));
  EXPECT_EQ(attribute(trace.steps[2], Key::velunorReadbackVerdict),
            (Value{Value::readbackVerdict{VelunorCore::ReliabilityReadback::unavailableTextUnreadable}}));
}

TEST(ExecutionTrace, PollsAreDroppedFirstAndParentsFollowTheKeptNodes) {
  std::vector<Event> events;
  for (int index = 0; index < 24; ++index) events.push_back(stepAt(index * 1ms, Phase::directWrite));
  for (int index = 0; index < 20; ++index) events.push_back(stepAt(30ms + index * 1ms, Phase::readbackPoll));
  for (int index = 0; index < 24; ++index) events.push_back(stepAt(60ms + index * 1ms, Phase::directSettled));
  const auto trace = build(events);
  ASSERT_EQ(trace.steps.size(), ExecutionTrace::nodeLimit);
  EXPECT_TRUE(trace.truncated);
  std::size_t polls = 0;
  for (std::size_t index = 1; index < trace.steps.size(); ++index) {
    if (trace.steps[index].name == Name::clientExecutionReadbackPoll) ++polls;
    if (index > 1) {
      EXPECT_EQ(trace.steps[index].parent, 1);
    }
  }
  EXPECT_EQ(polls, 6u);
  // The first polls stay: the last of them went first.
  EXPECT_EQ(trace.steps[26].startOffsetMs, 23);
  EXPECT_EQ(trace.steps[31].startOffsetMs, 34);
}

TEST(ExecutionTrace, OffsetsStopAtTenMinutes) {
  const auto trace = build({stepAt(11min, Phase::directWrite), stepAt(12min, Phase::directSettled)}, 13min);
  EXPECT_EQ(trace.steps[3].startOffsetMs, 600'000);
  EXPECT_EQ(trace.steps[3].durationMs, 0);
}

TEST(ExecutionTrace, AReaimStoppedWithoutACaretIsARefusedNodeOfTheRoot) {
  const auto trace =
      build({at(0ms, Event::run{}), finishedAt(20ms),
             at(30ms, Event::reaim{{ReaimStop::noCaret, ReaimAnchor::caret, std::nullopt, std::nullopt}})});
  ASSERT_EQ(trace.steps.size(), 3u);
  const auto& reaim = trace.steps[2];
  EXPECT_EQ(reaim.name, Name::clientExecutionReaim);
  EXPECT_EQ(reaim.parent, 0);
  EXPECT_EQ(reaim.status, Status::refused);
  EXPECT_EQ(attribute(reaim, Key::velunorRun), (Value{Value::number{1}}));
  EXPECT_EQ(attribute(reaim, Key::velunorReaimStoppedAt),
            (Value{Value::reaimStop{VelunorCore::DictationReaimStop::noCaret}}));
  EXPECT_EQ(attribute(reaim, Key::velunorReaimAnchor), (Value{Value::code{"caret"}}));
}

}  // namespace
}  // namespace VelunorAgent::execution_trace_test
