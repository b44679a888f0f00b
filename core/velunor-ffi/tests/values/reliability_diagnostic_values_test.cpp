// The attempt diagnostic and the execution trace: the family's shared cases
// as the core reads them from the shell (the shell checks the same list;
// they only come in, so the core has readers and no writers for them), and
// the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/reliability_cases.hpp"
#include "velunor/ffi/generated/reliability_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/reliability_core.hpp"

namespace velunor::ffi::reliability_diagnostic_values {
namespace {

namespace fg = ffi::generated;
namespace pg = protocol::generated;

using testing::Bytes;
using testing::bytes;
using testing::i64;
using testing::lift;
using testing::lift_failure;
using testing::text;

namespace cases = value_cases::reliability;
using cases::attribute;
using cases::case_number;

TEST(ReliabilityValues, EveryCaseAsItsBytes) { testing::expect_cases(cases::each_case); }

TEST(ExecutionTraceValues, AttributeFailuresNameTheInnerType) {
  const struct {
    Bytes bytes;
    std::string failure;
  } rows[] = {
      {attribute(0, 1, i64(7)), "Invalid DictationTraceAttributeKey enum value: 0"},
      {attribute(20, 1, i64(7)), "Invalid DictationTraceAttributeKey enum value: 20"},
      // The value's case is read after the key.
      {attribute(1, 16, {}), "Invalid ExecutionTraceValue enum value: 16"},
      {attribute(1, 0, {}), "Invalid ExecutionTraceValue enum value: 0"},
      {attribute(13, 9, case_number(0)), "Invalid ReliabilitySupportedApp enum value: 0"},
      {attribute(4, 2, case_number(24)), "Invalid ReliabilityFailedCheck enum value: 24"},
      {attribute(6, 5, case_number(5)), "Invalid ReliabilityReadbackAvailability enum value: 5"},
      {attribute(7, 6, case_number(11)), "Invalid ReliabilityReadback enum value: 11"},
      {attribute(14, 10, case_number(8)), "Invalid ReliabilityAppClass enum value: 8"},
      {attribute(9, 12, case_number(11)), "Invalid DictationReaimStop enum value: 11"},
      {attribute(11, 13, case_number(22)), "Invalid DictationReaimGap enum value: 22"},
      {attribute(12, 14, case_number(17)), "Invalid DictationReaimAdmission enum value: 17"},
      // A case number accepted whose payload is cut short.
      {attribute(1, 15, {0, 0, 0, 5, 'a', 'b'}), "not enough bytes remaining in buffer (2 < 5)"},
      {attribute(1, 1, {0, 0, 0, 7}), "not enough bytes remaining in buffer (4 < 8)"},
      {bytes({attribute(1, 1, i64(7)), {0}}), "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(lift_failure<fg::ExecutionTraceAttribute>(row.bytes), row.failure);
}

const Bytes& two_steps = cases::two_steps;

TEST(ExecutionTraceValues, OffsetsAndParentsAreTakenAsTheyAre) {
  // The protocol judges them when the trace is rebuilt.
  const auto odd = lift<fg::ExecutionTraceStep>(
      bytes({{0, 0, 0, 1}, {1}, i64(-3), i64(-1), i64(700000), {0, 0, 0, 3}, {0, 0, 0, 0}}));
  ASSERT_TRUE(odd) << odd.error().display();
  EXPECT_EQ(odd->parent, -3);
  EXPECT_EQ(odd->start_offset_ms, -1);
}

TEST(ExecutionTraceValues, RecordAndStepFailures) {
  const struct {
    Bytes bytes;
    std::string failure;
  } steps[] = {
      {bytes({{0, 0, 0, 21}}), "Invalid DictationTraceStepName enum value: 21"},
      {bytes({{0, 0, 0, 0}}), "Invalid DictationTraceStepName enum value: 0"},
      {bytes({{0, 0, 0, 1}, {2}}), "unexpected tag byte for Option"},
      {bytes({{0, 0, 0, 1}, {0}, i64(0), i64(0), {0, 0, 0, 5}}), "Invalid DictationTraceStatus enum value: 5"},
      {bytes({{0, 0, 0, 1}, {0}, i64(0), i64(0), {0, 0, 0, 1}, {0, 0, 0, 1}, attribute(1, 16, {})}),
       "Invalid ExecutionTraceValue enum value: 16"},
  };
  for (const auto& row : steps) EXPECT_EQ(lift_failure<fg::ExecutionTraceStep>(row.bytes), row.failure);

  // No steps and a truncated byte of 2.
  EXPECT_EQ(lift_failure<fg::ExecutionTraceRecord>({0, 0, 0, 0, 2}), "unexpected byte for Boolean");
  // The same after two whole steps, which are released.
  Bytes bad_flag = two_steps;
  bad_flag.back() = 2;
  EXPECT_EQ(lift_failure<fg::ExecutionTraceRecord>(bad_flag), "unexpected byte for Boolean");
  // A trace cut anywhere fails with the short read, never with a value.
  for (std::size_t cut = 0; cut < two_steps.size(); ++cut) {
    const auto failure = lift_failure<fg::ExecutionTraceRecord>(Bytes(two_steps.begin(), two_steps.begin() + cut));
    EXPECT_TRUE(failure.starts_with("not enough bytes remaining in buffer")) << cut << ": " << failure;
  }
}

const Bytes& full_diagnostic = cases::full_diagnostic;

TEST(AttemptDiagnosticValues, AStepWithEveryOptionalAbsent) {
  const auto step =
      lift<fg::ReliabilityDiagnosticStepV3>(bytes({i64(0), {0, 0, 0, 13}, {0, 0}, {0, 0, 0, 5}, {0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(step->stage, pg::ReliabilityStage::warningDisplay);
  EXPECT_EQ(step->result, pg::ReliabilityDiagnosticStepV3Result::unavailable);
  EXPECT_FALSE(step->gate || step->recheck || step->readback || step->unreadable_by);
}

TEST(AttemptDiagnosticValues, FailuresNameTheInnerTypeAndStopTheRead) {
  // A step of the full diagnostic with one field replaced.
  const auto with_step = [](const Bytes& step) { return bytes({{0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1}, step}); };
  const struct {
    Bytes bytes;
    std::string failure;
  } rows[] = {
      {{0, 0, 0, 5}, "Invalid ReliabilityDiagnosticCompleteness enum value: 5"},
      {{0, 0, 0, 0}, "Invalid ReliabilityDiagnosticCompleteness enum value: 0"},
      {{0, 0, 0, 1, 0, 2}, "unexpected tag byte for Option"},
      {{0, 0, 0, 1, 0, 1, 2}, "unexpected byte for Boolean"},
      {{0, 0, 0, 1, 1, 0, 0, 0, 3, '1', 0xFF, '3'}, "string bytes are not valid UTF-8"},
      {with_step(bytes({i64(0), {0, 0, 0, 14}})), "Invalid ReliabilityStage enum value: 14"},
      {with_step(bytes({i64(0), {0, 0, 0, 1}, {1, 0, 0, 0, 5}})), "Invalid ReliabilityGate enum value: 5"},
      {with_step(bytes({i64(0), {0, 0, 0, 1}, {0}, {1, 0, 0, 0, 5}})), "Invalid ReliabilityRecheck enum value: 5"},
      {with_step(bytes({i64(0), {0, 0, 0, 1}, {0, 0}, {0, 0, 0, 6}})),
       "Invalid ReliabilityDiagnosticStepV3Result enum value: 6"},
      {with_step(bytes({i64(0), {0, 0, 0, 1}, {0, 0}, {0, 0, 0, 1}, {0, 0, 0}, {1, 0, 0, 0, 6}})),
       "Invalid ReliabilityReadbackDifference enum value: 6"},
      {with_step(bytes({i64(0), {0, 0, 0, 1}, {0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0, 5}})),
       "Invalid ReliabilityLengthDelta enum value: 5"},
      {with_step(bytes({i64(0), {0, 0, 0, 1}, {0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 3}})),
       "Invalid ReliabilityReadbackUnreadableBy enum value: 3"},
      {bytes({{0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {1}, {1, 0, 0, 0, 5}}),
       "Invalid ReliabilityAudioFailureBoundary enum value: 5"},
      {bytes({{0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {1}, {0}, {1, 0, 0, 0, 5}}),
       "Invalid ReliabilityTargetFailureBoundary enum value: 5"},
      {bytes({full_diagnostic, {0}}), "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(lift_failure<fg::ReliabilityAttemptDiagnosticV3>(row.bytes), row.failure);

  for (std::size_t cut = 0; cut < full_diagnostic.size(); ++cut) {
    const auto failure =
        lift_failure<fg::ReliabilityAttemptDiagnosticV3>(Bytes(full_diagnostic.begin(), full_diagnostic.begin() + cut));
    EXPECT_TRUE(failure.starts_with("not enough bytes remaining in buffer")) << cut << ": " << failure;
  }
}

// Every case of a vocabulary crosses as its position plus one and reads back
// as itself; 0 and the number after the last case are refused by name.
template <typename Enum>
void expect_vocabulary(const std::string& name) {
  SCOPED_TRACE(name);
  for (std::size_t i = 0; i < Enum::case_count; ++i) {
    const Enum value(static_cast<typename Enum::Case>(i));
    const Bytes number = case_number(static_cast<std::uint8_t>(i + 1));
    EXPECT_EQ(testing::lowered(value), number);
    EXPECT_EQ(lift<Enum>(number), value);
  }
  EXPECT_EQ(lift_failure<Enum>(case_number(0)), "Invalid " + name + " enum value: 0");
  EXPECT_EQ(lift_failure<Enum>(case_number(static_cast<std::uint8_t>(Enum::case_count + 1))),
            "Invalid " + name + " enum value: " + std::to_string(Enum::case_count + 1));
}

TEST(AttemptDiagnosticValues, VocabulariesCrossByCaseNumber) {
  expect_vocabulary<pg::ReliabilityDiagnosticCompleteness>("ReliabilityDiagnosticCompleteness");
  expect_vocabulary<pg::ReliabilityDiagnosticStepV3Result>("ReliabilityDiagnosticStepV3Result");
  expect_vocabulary<pg::ReliabilityRecheck>("ReliabilityRecheck");
  expect_vocabulary<pg::ReliabilityAudioFailureBoundary>("ReliabilityAudioFailureBoundary");
  expect_vocabulary<pg::DictationTraceStatus>("DictationTraceStatus");
  expect_vocabulary<pg::DictationTraceStepName>("DictationTraceStepName");
  expect_vocabulary<pg::DictationTraceAttributeKey>("DictationTraceAttributeKey");
  expect_vocabulary<pg::DictationReaimStop>("DictationReaimStop");
  expect_vocabulary<pg::DictationReaimGap>("DictationReaimGap");
  expect_vocabulary<pg::DictationReaimAdmission>("DictationReaimAdmission");
  EXPECT_EQ(pg::DictationTraceStepName::case_count, 20u);
  EXPECT_EQ(pg::DictationTraceAttributeKey::case_count, 19u);
}

TEST(AttemptDiagnosticValues, ReliabilityApplicationIsAlwaysEightBytes) {
  using App = fg::ReliabilityApplication;
  EXPECT_EQ(testing::lowered(App{pg::ReliabilitySupportedApp::slack, pg::ReliabilityAppClass::code}),
            Bytes({0, 0, 0, 5, 0, 0, 0, 4}));
  EXPECT_EQ(testing::lowered(App{pg::ReliabilitySupportedApp::other, pg::ReliabilityAppClass::other}),
            Bytes({0, 0, 0, 11, 0, 0, 0, 7}));
}

}  // namespace
}  // namespace velunor::ffi::reliability_diagnostic_values
