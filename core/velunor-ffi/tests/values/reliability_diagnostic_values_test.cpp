// The attempt diagnostic and the execution trace as the core reads them from
// the shell: the same bytes as the shell's table. They only come in, so the
// core has readers and no writers for them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/reliability_cases.hpp"
#include "velunor/ffi/generated/reliability_converters.hpp"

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

fg::ExecutionTraceAttribute attribute_of(pg::DictationTraceAttributeKey key, fg::ExecutionTraceValue value) {
  return fg::ExecutionTraceAttribute{key, std::move(value)};
}

TEST(ExecutionTraceValues, EveryValueCaseReadsItsOwnPayload) {
  using Value = fg::ExecutionTraceValue;
  using Key = pg::DictationTraceAttributeKey;
  const struct {
    Bytes bytes;
    fg::ExecutionTraceAttribute value;
  } rows[] = {
      {cases::run_7, attribute_of(Key::velunorRun, Value{Value::number{7}})},
      {cases::run_minus_1, attribute_of(Key::velunorRun, Value{Value::number{-1}})},
      {cases::refusal_mutation_gate,
       attribute_of(Key::velunorRefusal, Value{Value::refusal{pg::ReliabilityFailedCheck::mutationGate}})},
      {cases::gate_none, attribute_of(Key::velunorGate, Value{Value::gate{pg::ReliabilityGate::none}})},
      {cases::result_none, attribute_of(Key::velunorResult, Value{Value::result{pg::ReliabilityWriteOutcome::none}})},
      {cases::readback_not_applicable,
       attribute_of(Key::velunorReadback, Value{Value::readback{pg::ReliabilityReadbackAvailability::notApplicable}})},
      {cases::verdict_unavailable_not_delivered,
       attribute_of(Key::velunorReadbackVerdict,
                    Value{Value::readbackVerdict{pg::ReliabilityReadback::unavailableNotDelivered}})},
      {cases::restore_raced, attribute_of(Key::velunorRestore, Value{Value::restore{pg::ReliabilityRestore::raced}})},
      {cases::route_none, attribute_of(Key::velunorRoute, Value{Value::route{pg::ReliabilityRoute::none}})},
      {cases::supported_app_other,
       attribute_of(Key::velunorSupportedApp, Value{Value::supportedApp{pg::ReliabilitySupportedApp::other}})},
      {cases::app_class_other,
       attribute_of(Key::velunorAppClass, Value{Value::appClass{pg::ReliabilityAppClass::other}})},
      {cases::target_role_none,
       attribute_of(Key::velunorTargetRole, Value{Value::targetRole{pg::ReliabilityTargetRole::none}})},
      {cases::reaim_stop_none,
       attribute_of(Key::velunorReaimStoppedAt, Value{Value::reaimStop{pg::DictationReaimStop::none}})},
      {cases::reaim_gap_none, attribute_of(Key::velunorReaimGap, Value{Value::reaimGap{pg::DictationReaimGap::none}})},
      {cases::reaim_admission_none,
       attribute_of(Key::velunorReaimAdmission, Value{Value::reaimAdmission{pg::DictationReaimAdmission::none}})},
      {cases::footprint_under, attribute_of(Key::velunorKeyboardFootprint, Value{Value::code{"under"}})},
      // No converter here checks what a key may carry, nor a code's form.
      {attribute(10, 15, text("Not A Token")),
       attribute_of(Key::velunorReaimAnchor, Value{Value::code{"Not A Token"}})},
  };
  for (const auto& row : rows) {
    const auto read = lift<fg::ExecutionTraceAttribute>(row.bytes);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, row.value);
  }
}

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

fg::ExecutionTraceRecord two_step_record() {
  using Value = fg::ExecutionTraceValue;
  using Key = pg::DictationTraceAttributeKey;
  return fg::ExecutionTraceRecord{
      {fg::ExecutionTraceStep{pg::DictationTraceStepName::clientExecution,
                              std::nullopt,
                              0,
                              120,
                              pg::DictationTraceStatus::ok,
                              {attribute_of(Key::velunorRoute, Value{Value::route{pg::ReliabilityRoute::direct}}),
                               attribute_of(Key::velunorRun, Value{Value::number{1}})}},
       fg::ExecutionTraceStep{
           pg::DictationTraceStepName::clientExecutionReaim,
           0,
           30,
           5,
           pg::DictationTraceStatus::refused,
           {attribute_of(Key::velunorReaimStoppedAt, Value{Value::reaimStop{pg::DictationReaimStop::notAdmitted}}),
            attribute_of(Key::velunorReaimAdmission,
                         Value{Value::reaimAdmission{pg::DictationReaimAdmission::applicationPolicy}})}}},
      true};
}

TEST(ExecutionTraceValues, RecordsAndStepsAsTheirBytes) {
  const auto read = lift<fg::ExecutionTraceRecord>(two_steps);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, two_step_record());

  const auto bare = lift<fg::ExecutionTraceStep>(cases::bare_step);
  ASSERT_TRUE(bare) << bare.error().display();
  EXPECT_EQ(*bare, (fg::ExecutionTraceStep{pg::DictationTraceStepName::clientKeyboardFallback,
                                           std::nullopt,
                                           600000,
                                           0,
                                           pg::DictationTraceStatus::skipped,
                                           {}}));
  // Offsets and parents are taken as they are; the protocol judges them
  // when the trace is rebuilt.
  const auto odd = lift<fg::ExecutionTraceStep>(
      bytes({{0, 0, 0, 1}, {1}, i64(-3), i64(-1), i64(700000), {0, 0, 0, 3}, {0, 0, 0, 0}}));
  ASSERT_TRUE(odd) << odd.error().display();
  EXPECT_EQ(odd->parent, -3);
  EXPECT_EQ(odd->start_offset_ms, -1);

  const auto empty = lift<fg::ExecutionTraceRecord>(cases::no_steps);
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_EQ(*empty, (fg::ExecutionTraceRecord{{}, false}));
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

fg::ReliabilityAttemptDiagnosticV3 full_diagnostic_value() {
  return fg::ReliabilityAttemptDiagnosticV3{
      pg::ReliabilityDiagnosticCompleteness::truncated,
      "1.2.3",
      true,
      std::nullopt,
      false,
      std::nullopt,
      {fg::ReliabilityDiagnosticStepV3{40, pg::ReliabilityStage::verification, pg::ReliabilityGate::entered,
                                       pg::ReliabilityRecheck::notSecure, pg::ReliabilityDiagnosticStepV3Result::passed,
                                       pg::ReliabilityReadback::differs, pg::ReliabilityLengthCheck::shorterByOne,
                                       pg::ReliabilityCaretCheck::elsewhere, pg::ReliabilityReadbackDifference::atEnd,
                                       pg::ReliabilityLengthDelta::one,
                                       pg::ReliabilityReadbackUnreadableBy::sizeMismatch}},
      fg::ReliabilityFailureBoundary{std::nullopt, pg::ReliabilityTargetFailureBoundary::completeUnreadable}};
}

TEST(AttemptDiagnosticValues, DiagnosticsAsTheirBytes) {
  const auto full = lift<fg::ReliabilityAttemptDiagnosticV3>(full_diagnostic);
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(*full, full_diagnostic_value());

  const auto bare = lift<fg::ReliabilityAttemptDiagnosticV3>(cases::bare_diagnostic);
  ASSERT_TRUE(bare) << bare.error().display();
  EXPECT_EQ(*bare, (fg::ReliabilityAttemptDiagnosticV3{pg::ReliabilityDiagnosticCompleteness::unavailable,
                                                       std::nullopt,
                                                       std::nullopt,
                                                       std::nullopt,
                                                       std::nullopt,
                                                       std::nullopt,
                                                       {},
                                                       std::nullopt}));

  // A step with every optional absent; the boundary with neither failure
  // differs from no boundary.
  const auto step =
      lift<fg::ReliabilityDiagnosticStepV3>(bytes({i64(0), {0, 0, 0, 13}, {0, 0}, {0, 0, 0, 5}, {0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(step->stage, pg::ReliabilityStage::warningDisplay);
  EXPECT_EQ(step->result, pg::ReliabilityDiagnosticStepV3Result::unavailable);
  EXPECT_FALSE(step->gate || step->recheck || step->readback || step->unreadable_by);
  EXPECT_EQ(lift<fg::ReliabilityFailureBoundary>(cases::boundary_neither), (fg::ReliabilityFailureBoundary{}));
  EXPECT_EQ(lift<fg::ReliabilityFailureBoundary>(cases::boundary_buffer_overflow),
            (fg::ReliabilityFailureBoundary{pg::ReliabilityAudioFailureBoundary::bufferOverflow, std::nullopt}));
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
