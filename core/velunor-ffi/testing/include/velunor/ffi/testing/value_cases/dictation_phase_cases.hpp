#pragma once

#include <optional>
#include <string>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/dictation_phase.hpp"

// The dictation's phase, refusals, failures and reports.
namespace velunor::ffi::value_cases::dictation_phase {

inline const Bytes attempt7{0, 0, 0, 0, 0, 0, 0, 7};

inline const Bytes idle{0, 0, 0, 1, 0};
// listening, attempt 7, the partial "hi".
inline const Bytes listening_hi = bytes({{0, 0, 0, 3}, attempt7, {1}, {0, 0, 0, 2, 'h', 'i'}});
inline const Bytes listening = bytes({{0, 0, 0, 3}, attempt7, {0}});
inline const Bytes previewing_e_acute = bytes({{0, 0, 0, 5}, attempt7, {0, 0, 0, 2, 0xC3, 0xA9}});
inline const Bytes executing = bytes({{0, 0, 0, 6}, attempt7});
inline const Bytes completed_stale = bytes({{0, 0, 0, 7}, attempt7, {0, 0, 0, 4}});
inline const Bytes cancelled_sleep = bytes({{0, 0, 0, 8}, attempt7, {0, 0, 0, 4}});
inline const Bytes failed_offline = bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 1}});
inline const Bytes failed_fair_use = bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 8}, {0, 0, 0, 1}});
inline const Bytes failed_capture = bytes({{0, 0, 0, 9},
                                           attempt7,
                                           {0, 0, 0, 2},
                                           {0, 0, 0, 1},
                                           {0, 0, 0, 6},
                                           {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});

// The upgrade's status is two bytes, not four.
inline const Bytes service_upgrade_426{0, 0, 0, 2, 0x01, 0xAA};
inline const Bytes service_session_outcome_unknown{0, 0, 0, 1, 0, 0, 0, 14};
inline const Bytes service_api_overloaded{0, 0, 0, 3, 0, 0, 0, 15};
inline const Bytes access_fair_use{0, 0, 0, 1};

// The refusal of "Notes": unknown(captureFailed(unreadable)), its codes
// notes, document, none, and the boundary unknown.
inline const Bytes target_refusal = bytes({{0, 0, 0, 2},
                                           {0, 0, 0, 1},
                                           {0, 0, 0, 8},
                                           {1, 0, 0, 0, 5, 'N', 'o', 't', 'e', 's'},
                                           {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 7},
                                           {1, 0, 0, 0, 4}});
inline const Bytes refusal_target = bytes({{0, 0, 0, 3}, target_refusal});
inline const Bytes refusal_microphone_denied{0, 0, 0, 1, 0, 0, 0, 3};
inline const Bytes refusal_replacement_changed{0, 0, 0, 6, 0, 0, 0, 5};
inline const Bytes refusal_outside_practice{0, 0, 0, 5};
inline const Bytes cause_secure_subrole{0, 0, 0, 1, 0, 0, 0, 1};

// Every optional absent and insert: four absent tags, the operation, the
// two bools and the last absent tag.
inline const Bytes summary_bare{0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0};
inline const Bytes summary_full = bytes({{1, 0, 0, 0, 3},
                                         {1, 0, 0, 0, 4, 'M', 'a', 'i', 'l'},
                                         {1, 0, 0, 0, 6},
                                         {1, 0, 0, 0, 6},
                                         {0, 0, 0, 2},
                                         {0, 1},
                                         {1, 0, 0, 0, 3}});
inline const Bytes start{0, 0, 0, 1, 1, 0, 0, 0, 12, 0, 1};
inline constexpr std::string_view session_id = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";
inline const Bytes progress = bytes({attempt7, {0, 0, 0, 13}, {1}, text(session_id), {0}});

// Reads of a phase that fail: the inner enum is named, never the outer.
inline const RefusedRead phase_reads[] = {
    {{0, 0, 0, 1, 0, 0}, refusal::core_left_over_one, refusal::shell_left_over},
    {{0, 0, 0, 10}, "Invalid DictationPhase enum value: 10", refusal::shell_bad_case},
    {{0, 0, 0, 0}, "Invalid DictationPhase enum value: 0", refusal::shell_bad_case},
    {{0xFF, 0xFF, 0xFF, 0xFF}, "Invalid DictationPhase enum value: -1", refusal::shell_bad_case},
    {bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 11}}), "Invalid DictationFailure enum value: 11",
     refusal::shell_bad_case},
    {bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 8}, {0, 0, 0, 2}}), "Invalid DictationAccessLimit enum value: 2",
     refusal::shell_bad_case},
    {bytes({{0, 0, 0, 9}, attempt7, {0, 0, 0, 7}, {0, 0, 0, 4}}), "Invalid DictationServiceRefusal enum value: 4",
     refusal::shell_bad_case},
    {bytes({{0, 0, 0, 2}, attempt7, {0, 0, 0, 3}, {0, 0, 0, 1}, {0, 0, 0, 2}}), "Invalid SecureEvidence enum value: 2",
     refusal::shell_bad_case},
    // A case number accepted whose payload is cut short.
    {{0, 0, 0, 3, 0, 0, 0}, "not enough bytes remaining in buffer (3 < 8)", refusal::shell_past_end},
    // The shell reads a Boolean byte other than 0 as true.
    {{0, 0, 0, 1, 2}, refusal::core_bad_bool, "read"},
    {bytes({{0, 0, 0, 3}, attempt7, {2}}), refusal::core_bad_option, refusal::shell_bad_option},
    {{}, refusal::core_short_by_four, refusal::shell_past_end},
};
inline const RefusedRead service_upgrade_cut_short{
    {0, 0, 0, 2, 0x01}, "not enough bytes remaining in buffer (1 < 2)", refusal::shell_past_end};

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  const auto failed_with = [](DictationFailure failure) {
    return DictationPhase{DictationPhase::failed{DictationAttemptId{7}, std::move(failure)}};
  };

  // The phases.
  check(DictationPhase{DictationPhase::idle{false}}, idle);
  check(DictationPhase{DictationPhase::listening{DictationAttemptId{7}, "hi"}}, listening_hi);
  check(DictationPhase{DictationPhase::listening{DictationAttemptId{7}, std::nullopt}}, listening);
  check(DictationPhase{DictationPhase::previewing{DictationAttemptId{7}, "\xC3\xA9"}}, previewing_e_acute);
  check(DictationPhase{DictationPhase::executing{DictationAttemptId{7}}}, executing);
  check(DictationPhase{DictationPhase::completed{DictationAttemptId{7}, SessionOutcome::stale}}, completed_stale);
  check(DictationPhase{DictationPhase::cancelled{DictationAttemptId{7}, DictationCancel::sleep}}, cancelled_sleep);
  check(failed_with(DictationFailure{DictationFailure::offline{}}), failed_offline);
  check(failed_with(DictationFailure{DictationFailure::accessLimit{DictationAccessLimit::fairUse}}), failed_fair_use);
  check(failed_with(DictationFailure{DictationFailure::microphone{DictationMicrophoneFailure{
            DictationMicrophoneFailure::input{MicrophoneInputFailure{MicrophoneInputFailure::captureFailed{-1}}}}}}),
        failed_capture);

  // The service's refusals and the attempt's id.
  check(DictationServiceRefusal{DictationServiceRefusal::upgrade{426}}, service_upgrade_426);
  check(DictationServiceRefusal{DictationServiceRefusal::session{SessionFailureCode::outcomeUnknown}},
        service_session_outcome_unknown);
  check(DictationServiceRefusal{DictationServiceRefusal::api{ApiErrorCode::serverOverloaded}}, service_api_overloaded);
  check(DictationAttemptId{7}, attempt7);
  check(DictationAccessLimit::fairUse, access_fair_use);

  // The refusals, with their whole records.
  const TargetRefusal refusal{TargetRefusalCause{TargetRefusalCause::unknown{UnknownSecureReason{
                                  UnknownSecureReason::captureFailed{TargetCaptureFailure::unreadable}}}},
                              "Notes",
                              ReliabilityTargetCodes{ReliabilitySupportedApp::notes, ReliabilityAppClass::document,
                                                     ReliabilityTargetRole::none},
                              ReliabilityTargetFailureBoundary::unknown};
  check(refusal, target_refusal);
  check(DictationRefusal{DictationRefusal::target{refusal}}, refusal_target);
  check(DictationRefusal{DictationRefusal::microphoneBlocked{MicrophoneAuthorization::denied}},
        refusal_microphone_denied);
  check(DictationRefusal{DictationRefusal::replacement{ReplacementRefusal::changed}}, refusal_replacement_changed);
  check(DictationRefusal{DictationRefusal::outsidePractice{}}, refusal_outside_practice);
  check(TargetRefusalCause{TargetRefusalCause::secure{SecureEvidence::secureSubrole}}, cause_secure_subrole);

  // The start, the summary and the progress the observer is told.
  DictationSummary summary{};
  summary.operation = RequestedOperation::insert;
  summary.pasteOnlyTarget = true;
  check(summary, summary_bare);
  check(DictationSummary{3, "Mail", ActionRejectionReason::emptyTranscript, ActionFailureReason::executionFailed,
                         RequestedOperation::replaceSelection, false, true, TemplateNote::couldNotApply},
        summary_full);
  check(DictationStart{RequestedOperation::insert, 12, std::nullopt, true}, start);
  check(
      DictationAttemptProgress{DictationAttemptId{7}, ReliabilityStage::warningDisplay, std::string(session_id), false},
      progress);
};

}  // namespace velunor::ffi::value_cases::dictation_phase
