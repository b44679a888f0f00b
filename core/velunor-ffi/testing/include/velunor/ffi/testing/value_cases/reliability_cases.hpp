#pragma once

#include <cstdint>
#include <optional>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/reliability.hpp"

// The attempt diagnostic and the execution trace, which the shell writes and
// the core reads.
namespace velunor::ffi::value_cases::reliability {

// A case number's four bytes.
inline Bytes case_number(std::uint8_t number) { return {0, 0, 0, number}; }

// An attribute: the key's case number, then the value's case number and
// payload.
inline Bytes attribute(std::uint8_t key, std::uint8_t value_case, const Bytes& payload) {
  return bytes({{0, 0, 0, key}, {0, 0, 0, value_case}, payload});
}

// Each vocabulary at its last case, so a payload read with a neighbour's
// converter or a shifted case list shows.
inline const Bytes run_7 = attribute(1, 1, i64(7));
inline const Bytes run_minus_1 = attribute(1, 1, i64(-1));
inline const Bytes refusal_mutation_gate = attribute(4, 2, case_number(23));
inline const Bytes gate_none = attribute(5, 3, case_number(4));
inline const Bytes result_none = attribute(3, 4, case_number(9));
inline const Bytes readback_not_applicable = attribute(6, 5, case_number(4));
inline const Bytes verdict_unavailable_not_delivered = attribute(7, 6, case_number(5));
inline const Bytes restore_raced = attribute(8, 7, case_number(5));
inline const Bytes route_none = attribute(2, 8, case_number(5));
inline const Bytes supported_app_other = attribute(13, 9, case_number(11));
inline const Bytes app_class_other = attribute(14, 10, case_number(7));
inline const Bytes target_role_none = attribute(15, 11, case_number(7));
inline const Bytes reaim_stop_none = attribute(9, 12, case_number(10));
inline const Bytes reaim_gap_none = attribute(11, 13, case_number(21));
inline const Bytes reaim_admission_none = attribute(12, 14, case_number(16));
// A code of five letters: the case number, the length 5 and the bytes.
inline const Bytes footprint_under = attribute(19, 15, text("under"));

// Two steps of an execution: the root with two attributes and a refused
// re-aim beneath it.
inline const Bytes two_steps = bytes({
    {0, 0, 0, 2},  // two steps
    {0, 0, 0, 2},
    {0},
    i64(0),
    i64(120),
    {0, 0, 0, 1},  // client.execution, root, ok
    {0, 0, 0, 2},
    attribute(2, 8, case_number(1)),
    attribute(1, 1, i64(1)),
    {0, 0, 0, 12},
    {1},
    i64(0),
    i64(30),
    i64(5),
    {0, 0, 0, 2},  // client.execution.reaim under 0, refused
    {0, 0, 0, 2},
    attribute(9, 12, case_number(6)),
    attribute(12, 14, case_number(15)),
    {1},  // truncated
});
// A step without a parent and without attributes: the name, the byte 0,
// two 64-bit integers, the status and the count 0.
inline const Bytes bare_step = bytes({{0, 0, 0, 20}, {0}, i64(600000), i64(0), {0, 0, 0, 4}, {0, 0, 0, 0}});
inline const Bytes no_steps{0, 0, 0, 0, 0};

// A diagnostic with every optional present: one step that passed
// verification with a differing readback, and a target boundary.
inline const Bytes full_diagnostic = bytes({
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
});
// Every optional absent and no steps: the case number, five 0 tags around
// the count 0, and no boundary.
inline const Bytes bare_diagnostic{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The boundary with neither failure is two 0 tags; no boundary is one.
inline const Bytes boundary_neither{0, 0};
inline const Bytes boundary_buffer_overflow{1, 0, 0, 0, 3, 0};

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  using Value = ExecutionTraceValue;
  using Key = DictationTraceAttributeKey;

  // Every case of a trace attribute's value, each with its own payload.
  check(ExecutionTraceAttribute{Key::velunorRun, Value{Value::number{7}}}, run_7);
  check(ExecutionTraceAttribute{Key::velunorRun, Value{Value::number{-1}}}, run_minus_1);
  check(ExecutionTraceAttribute{Key::velunorRefusal, Value{Value::refusal{ReliabilityFailedCheck::mutationGate}}},
        refusal_mutation_gate);
  check(ExecutionTraceAttribute{Key::velunorGate, Value{Value::gate{ReliabilityGate::none}}}, gate_none);
  check(ExecutionTraceAttribute{Key::velunorResult, Value{Value::result{ReliabilityWriteOutcome::none}}}, result_none);
  check(ExecutionTraceAttribute{Key::velunorReadback,
                                Value{Value::readback{ReliabilityReadbackAvailability::notApplicable}}},
        readback_not_applicable);
  check(ExecutionTraceAttribute{Key::velunorReadbackVerdict,
                                Value{Value::readbackVerdict{ReliabilityReadback::unavailableNotDelivered}}},
        verdict_unavailable_not_delivered);
  check(ExecutionTraceAttribute{Key::velunorRestore, Value{Value::restore{ReliabilityRestore::raced}}}, restore_raced);
  check(ExecutionTraceAttribute{Key::velunorRoute, Value{Value::route{ReliabilityRoute::none}}}, route_none);
  check(ExecutionTraceAttribute{Key::velunorSupportedApp, Value{Value::supportedApp{ReliabilitySupportedApp::other}}},
        supported_app_other);
  check(ExecutionTraceAttribute{Key::velunorAppClass, Value{Value::appClass{ReliabilityAppClass::other}}},
        app_class_other);
  check(ExecutionTraceAttribute{Key::velunorTargetRole, Value{Value::targetRole{ReliabilityTargetRole::none}}},
        target_role_none);
  check(ExecutionTraceAttribute{Key::velunorReaimStoppedAt, Value{Value::reaimStop{DictationReaimStop::none}}},
        reaim_stop_none);
  check(ExecutionTraceAttribute{Key::velunorReaimGap, Value{Value::reaimGap{DictationReaimGap::none}}}, reaim_gap_none);
  check(
      ExecutionTraceAttribute{Key::velunorReaimAdmission, Value{Value::reaimAdmission{DictationReaimAdmission::none}}},
      reaim_admission_none);
  check(ExecutionTraceAttribute{Key::velunorKeyboardFootprint, Value{Value::code{"under"}}}, footprint_under);
  // No converter checks what a key may carry, nor a code's form.
  check(ExecutionTraceAttribute{Key::velunorReaimAnchor, Value{Value::code{"Not A Token"}}},
        attribute(10, 15, text("Not A Token")));

  // Records and steps.
  check(
      ExecutionTraceRecord{
          {ExecutionTraceStep{DictationTraceStepName::clientExecution,
                              std::nullopt,
                              0,
                              120,
                              DictationTraceStatus::ok,
                              {{Key::velunorRoute, Value{Value::route{ReliabilityRoute::direct}}},
                               {Key::velunorRun, Value{Value::number{1}}}}},
           ExecutionTraceStep{DictationTraceStepName::clientExecutionReaim,
                              0,
                              30,
                              5,
                              DictationTraceStatus::refused,
                              {{Key::velunorReaimStoppedAt, Value{Value::reaimStop{DictationReaimStop::notAdmitted}}},
                               {Key::velunorReaimAdmission,
                                Value{Value::reaimAdmission{DictationReaimAdmission::applicationPolicy}}}}}},
          true},
      two_steps);
  check(
      ExecutionTraceStep{
          DictationTraceStepName::clientKeyboardFallback, std::nullopt, 600000, 0, DictationTraceStatus::skipped, {}},
      bare_step);
  check(ExecutionTraceRecord{{}, false}, no_steps);

  // The attempt diagnostic, whole and bare, and its failure boundaries.
  check(
      ReliabilityAttemptDiagnosticV3{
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
          ReliabilityFailureBoundary{std::nullopt, ReliabilityTargetFailureBoundary::completeUnreadable}},
      full_diagnostic);
  check(ReliabilityAttemptDiagnosticV3{ReliabilityDiagnosticCompleteness::unavailable,
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       {},
                                       std::nullopt},
        bare_diagnostic);
  check(ReliabilityFailureBoundary{}, boundary_neither);
  check(ReliabilityFailureBoundary{ReliabilityAudioFailureBoundary::bufferOverflow, std::nullopt},
        boundary_buffer_overflow);

  // The vocabularies cross by case number.
  check(ReliabilityDiagnosticCompleteness::unavailable, case_number(4));
  check(ReliabilityDiagnosticStepV3Result::unavailable, case_number(5));
  check(ReliabilityRecheck::none, case_number(4));
  check(ReliabilityAudioFailureBoundary::unknown, case_number(4));
  check(DictationTraceStatus::skipped, case_number(4));
  check(DictationTraceStepName::clientKeyboardFallback, case_number(20));
  check(DictationTraceAttributeKey::velunorKeyboardFootprint, case_number(19));
  check(DictationReaimStop::templateRefused, case_number(9));
  check(DictationReaimGap::boundsViolated, case_number(20));
  check(DictationReaimAdmission::applicationPolicy, case_number(15));
};

}  // namespace velunor::ffi::value_cases::reliability
