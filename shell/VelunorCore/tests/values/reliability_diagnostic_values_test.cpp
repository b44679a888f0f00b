// The attempt diagnostic and the execution trace as the shell writes them for
// the core: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/reliability_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/reliability_cases.hpp"

namespace VelunorCore::reliabilityDiagnosticValues {
namespace {

using testing::Bytes;
using testing::written;

namespace cases = velunor::ffi::value_cases::reliability;
using cases::case_number;

TEST(ExecutionTraceValues, EveryValueCaseWritesItsOwnPayload) {
  using Value = ExecutionTraceValue;
  using Key = DictationTraceAttributeKey;
  const struct {
    ExecutionTraceAttribute value;
    Bytes bytes;
  } rows[] = {
      {{Key::velunorRun, Value{Value::number{7}}}, cases::run_7},
      {{Key::velunorRun, Value{Value::number{-1}}}, cases::run_minus_1},
      {{Key::velunorRefusal, Value{Value::refusal{ReliabilityFailedCheck::mutationGate}}},
       cases::refusal_mutation_gate},
      {{Key::velunorGate, Value{Value::gate{ReliabilityGate::none}}}, cases::gate_none},
      {{Key::velunorResult, Value{Value::result{ReliabilityWriteOutcome::none}}}, cases::result_none},
      {{Key::velunorReadback, Value{Value::readback{ReliabilityReadbackAvailability::notApplicable}}},
       cases::readback_not_applicable},
      {{Key::velunorReadbackVerdict, Value{Value::readbackVerdict{ReliabilityReadback::unavailableNotDelivered}}},
       cases::verdict_unavailable_not_delivered},
      {{Key::velunorRestore, Value{Value::restore{ReliabilityRestore::raced}}}, cases::restore_raced},
      {{Key::velunorRoute, Value{Value::route{ReliabilityRoute::none}}}, cases::route_none},
      {{Key::velunorSupportedApp, Value{Value::supportedApp{ReliabilitySupportedApp::other}}},
       cases::supported_app_other},
      {{Key::velunorAppClass, Value{Value::appClass{ReliabilityAppClass::other}}}, cases::app_class_other},
      {{Key::velunorTargetRole, Value{Value::targetRole{ReliabilityTargetRole::none}}}, cases::target_role_none},
      {{Key::velunorReaimStoppedAt, Value{Value::reaimStop{DictationReaimStop::none}}}, cases::reaim_stop_none},
      {{Key::velunorReaimGap, Value{Value::reaimGap{DictationReaimGap::none}}}, cases::reaim_gap_none},
      {{Key::velunorReaimAdmission, Value{Value::reaimAdmission{DictationReaimAdmission::none}}},
       cases::reaim_admission_none},
      {{Key::velunorKeyboardFootprint, Value{Value::code{"under"}}}, cases::footprint_under},
  };
  for (const auto& row : rows) EXPECT_EQ(written(row.value), row.bytes);
}

TEST(ExecutionTraceValues, RecordsAndStepsAsTheirBytes) {
  using Value = ExecutionTraceValue;
  using Key = DictationTraceAttributeKey;
  const ExecutionTraceRecord record{
      {ExecutionTraceStep{DictationTraceStepName::clientExecution,
                          std::nullopt,
                          0,
                          120,
                          DictationTraceStatus::ok,
                          {{Key::velunorRoute, Value{Value::route{ReliabilityRoute::direct}}},
                           {Key::velunorRun, Value{Value::number{1}}}}},
       ExecutionTraceStep{
           DictationTraceStepName::clientExecutionReaim,
           0,
           30,
           5,
           DictationTraceStatus::refused,
           {{Key::velunorReaimStoppedAt, Value{Value::reaimStop{DictationReaimStop::notAdmitted}}},
            {Key::velunorReaimAdmission, Value{Value::reaimAdmission{DictationReaimAdmission::applicationPolicy}}}}}},
      true};
  EXPECT_EQ(written(record), cases::two_steps);

  EXPECT_EQ(
      written(ExecutionTraceStep{
          DictationTraceStepName::clientKeyboardFallback, std::nullopt, 600000, 0, DictationTraceStatus::skipped, {}}),
      cases::bare_step);
  EXPECT_EQ(written(ExecutionTraceRecord{{}, false}), cases::no_steps);
}

TEST(AttemptDiagnosticValues, DiagnosticsAsTheirBytes) {
  const ReliabilityAttemptDiagnosticV3 full{
      ReliabilityDiagnosticCompleteness::truncated,
      "1.2.3",
      true,
      std::nullopt,
      false,
      std::nullopt,
      {ReliabilityDiagnosticStepV3{40, ReliabilityStage::verification, ReliabilityGate::entered,
                                   ReliabilityRecheck::notSecure, ReliabilityDiagnosticStepV3Result::passed,
                                   ReliabilityReadback::differs, ReliabilityLengthCheck::shorterByOne,
                                   ReliabilityCaretCheck::elsewhere, ReliabilityReadbackDifference::atEnd,
                                   ReliabilityLengthDelta::one, ReliabilityReadbackUnreadableBy::sizeMismatch}},
      ReliabilityFailureBoundary{std::nullopt, ReliabilityTargetFailureBoundary::completeUnreadable}};
  EXPECT_EQ(written(full), cases::full_diagnostic);

  const ReliabilityAttemptDiagnosticV3 bare{ReliabilityDiagnosticCompleteness::unavailable,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt,
                                            {},
                                            std::nullopt};
  EXPECT_EQ(written(bare), cases::bare_diagnostic);
  EXPECT_EQ(written(ReliabilityFailureBoundary{}), cases::boundary_neither);
  EXPECT_EQ(written(ReliabilityFailureBoundary{ReliabilityAudioFailureBoundary::bufferOverflow, std::nullopt}),
            cases::boundary_buffer_overflow);
}

TEST(AttemptDiagnosticValues, VocabulariesCrossByCaseNumber) {
  using testing::expectGolden;
  using testing::readFailure;
  expectGolden(ReliabilityDiagnosticCompleteness::unavailable, case_number(4));
  expectGolden(ReliabilityDiagnosticStepV3Result::unavailable, case_number(5));
  expectGolden(ReliabilityRecheck::none, case_number(4));
  expectGolden(ReliabilityAudioFailureBoundary::unknown, case_number(4));
  expectGolden(DictationTraceStatus::skipped, case_number(4));
  expectGolden(DictationTraceStepName::clientKeyboardFallback, case_number(20));
  expectGolden(DictationTraceAttributeKey::velunorKeyboardFootprint, case_number(19));
  expectGolden(DictationReaimStop::templateRefused, case_number(9));
  expectGolden(DictationReaimGap::boundsViolated, case_number(20));
  expectGolden(DictationReaimAdmission::applicationPolicy, case_number(15));
  const std::string badCase = "Raw enum value doesn't match any cases";
  EXPECT_EQ(readFailure<DictationTraceStepName>(case_number(21)), badCase);
  EXPECT_EQ(readFailure<DictationTraceAttributeKey>(case_number(20)), badCase);
  EXPECT_EQ(readFailure<DictationReaimGap>(case_number(22)), badCase);
  EXPECT_EQ(readFailure<ReliabilityRecheck>(case_number(0)), badCase);
}

}  // namespace
}  // namespace VelunorCore::reliabilityDiagnosticValues
