// The attempt diagnostic and the execution trace as the shell writes them for
// the core: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/reliability_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::reliabilityDiagnosticValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::i64;
using testing::text;
using testing::written;

Bytes attributeBytes(std::uint8_t key, std::uint8_t valueCase, const Bytes& payload) {
  return bytes({{0, 0, 0, key}, {0, 0, 0, valueCase}, payload});
}

Bytes caseNumber(std::uint8_t number) { return {0, 0, 0, number}; }

TEST(ExecutionTraceValues, EveryValueCaseWritesItsOwnPayload) {
  using Value = ExecutionTraceValue;
  using Key = DictationTraceAttributeKey;
  const struct {
    ExecutionTraceAttribute value;
    Bytes bytes;
  } rows[] = {
      {{Key::velunorRun, Value{Value::number{7}}}, attributeBytes(1, 1, i64(7))},
      {{Key::velunorRun, Value{Value::number{-1}}}, attributeBytes(1, 1, i64(-1))},
      {{Key::velunorRefusal, Value{Value::refusal{ReliabilityFailedCheck::mutationGate}}},
       attributeBytes(4, 2, caseNumber(23))},
      {{Key::velunorGate, Value{Value::gate{ReliabilityGate::none}}}, attributeBytes(5, 3, caseNumber(4))},
      {{Key::velunorResult, Value{Value::result{ReliabilityWriteOutcome::none}}}, attributeBytes(3, 4, caseNumber(9))},
      {{Key::velunorReadback, Value{Value::readback{ReliabilityReadbackAvailability::notApplicable}}},
       attributeBytes(6, 5, caseNumber(4))},
      {{Key::velunorReadbackVerdict, Value{Value::readbackVerdict{ReliabilityReadback::unavailableNotDelivered}}},
       attributeBytes(7, 6, caseNumber(5))},
      {{Key::velunorRestore, Value{Value::restore{ReliabilityRestore::raced}}}, attributeBytes(8, 7, caseNumber(5))},
      {{Key::velunorRoute, Value{Value::route{ReliabilityRoute::none}}}, attributeBytes(2, 8, caseNumber(5))},
      {{Key::velunorSupportedApp, Value{Value::supportedApp{ReliabilitySupportedApp::other}}},
       attributeBytes(13, 9, caseNumber(11))},
      {{Key::velunorAppClass, Value{Value::appClass{ReliabilityAppClass::other}}},
       attributeBytes(14, 10, caseNumber(7))},
      {{Key::velunorTargetRole, Value{Value::targetRole{ReliabilityTargetRole::none}}},
       attributeBytes(15, 11, caseNumber(7))},
      {{Key::velunorReaimStoppedAt, Value{Value::reaimStop{DictationReaimStop::none}}},
       attributeBytes(9, 12, caseNumber(10))},
      {{Key::velunorReaimGap, Value{Value::reaimGap{DictationReaimGap::none}}}, attributeBytes(11, 13, caseNumber(21))},
      {{Key::velunorReaimAdmission, Value{Value::reaimAdmission{DictationReaimAdmission::none}}},
       attributeBytes(12, 14, caseNumber(16))},
      // A code of five letters: the case number, the length 5 and the bytes.
      {{Key::velunorKeyboardFootprint, Value{Value::code{"under"}}}, attributeBytes(19, 15, text("under"))},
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
  EXPECT_EQ(written(record), bytes({
                                 {0, 0, 0, 2},  // two steps
                                 {0, 0, 0, 2},
                                 {0},
                                 i64(0),
                                 i64(120),
                                 {0, 0, 0, 1},  // client.execution, root, ok
                                 {0, 0, 0, 2},
                                 attributeBytes(2, 8, caseNumber(1)),
                                 attributeBytes(1, 1, i64(1)),
                                 {0, 0, 0, 12},
                                 {1},
                                 i64(0),
                                 i64(30),
                                 i64(5),
                                 {0, 0, 0, 2},  // client.execution.reaim under 0, refused
                                 {0, 0, 0, 2},
                                 attributeBytes(9, 12, caseNumber(6)),
                                 attributeBytes(12, 14, caseNumber(15)),
                                 {1},  // truncated
                             }));

  // A step without a parent and without attributes: the name, the byte 0,
  // two 64-bit integers, the status and the count 0.
  EXPECT_EQ(
      written(ExecutionTraceStep{
          DictationTraceStepName::clientKeyboardFallback, std::nullopt, 600000, 0, DictationTraceStatus::skipped, {}}),
      bytes({{0, 0, 0, 20}, {0}, i64(600000), i64(0), {0, 0, 0, 4}, {0, 0, 0, 0}}));
  EXPECT_EQ(written(ExecutionTraceRecord{{}, false}), Bytes({0, 0, 0, 0, 0}));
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
  EXPECT_EQ(written(full), bytes({
                               {0, 0, 0, 2},  // truncated
                               {1},
                               text("1.2.3"),  // appVersion
                               {1, 1},
                               {0},
                               {1, 0},
                               {0},           // the four capabilities
                               {0, 0, 0, 1},  // one step
                               i64(40),
                               {0, 0, 0, 9},  // at 40 ms, verification
                               {1, 0, 0, 0, 1},
                               {1, 0, 0, 0, 1},  // gate entered, recheck notSecure
                               {0, 0, 0, 2},     // passed
                               {1, 0, 0, 0, 4},
                               {1, 0, 0, 0, 5},
                               {1, 0, 0, 0, 4},  // differs, shorterByOne, elsewhere
                               {1, 0, 0, 0, 2},
                               {1, 0, 0, 0, 1},
                               {1, 0, 0, 0, 2},  // atEnd, one, sizeMismatch
                               {1},
                               {0},
                               {1, 0, 0, 0, 2},  // boundary: no audio failure, completeUnreadable
                           }));

  const ReliabilityAttemptDiagnosticV3 bare{ReliabilityDiagnosticCompleteness::unavailable,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt,
                                            {},
                                            std::nullopt};
  EXPECT_EQ(written(bare), Bytes({0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The boundary with neither failure is two 0 tags; no boundary is one.
  EXPECT_EQ(written(ReliabilityFailureBoundary{}), Bytes({0, 0}));
  EXPECT_EQ(written(ReliabilityFailureBoundary{ReliabilityAudioFailureBoundary::bufferOverflow, std::nullopt}),
            Bytes({1, 0, 0, 0, 3, 0}));
}

TEST(AttemptDiagnosticValues, VocabulariesCrossByCaseNumber) {
  using testing::expectGolden;
  using testing::readFailure;
  expectGolden(ReliabilityDiagnosticCompleteness::unavailable, caseNumber(4));
  expectGolden(ReliabilityDiagnosticStepV3Result::unavailable, caseNumber(5));
  expectGolden(ReliabilityRecheck::none, caseNumber(4));
  expectGolden(ReliabilityAudioFailureBoundary::unknown, caseNumber(4));
  expectGolden(DictationTraceStatus::skipped, caseNumber(4));
  expectGolden(DictationTraceStepName::clientKeyboardFallback, caseNumber(20));
  expectGolden(DictationTraceAttributeKey::velunorKeyboardFootprint, caseNumber(19));
  expectGolden(DictationReaimStop::templateRefused, caseNumber(9));
  expectGolden(DictationReaimGap::boundsViolated, caseNumber(20));
  expectGolden(DictationReaimAdmission::applicationPolicy, caseNumber(15));
  const std::string badCase = "Raw enum value doesn't match any cases";
  EXPECT_EQ(readFailure<DictationTraceStepName>(caseNumber(21)), badCase);
  EXPECT_EQ(readFailure<DictationTraceAttributeKey>(caseNumber(20)), badCase);
  EXPECT_EQ(readFailure<DictationReaimGap>(caseNumber(22)), badCase);
  EXPECT_EQ(readFailure<ReliabilityRecheck>(caseNumber(0)), badCase);
}

}  // namespace
}  // namespace VelunorCore::reliabilityDiagnosticValues
