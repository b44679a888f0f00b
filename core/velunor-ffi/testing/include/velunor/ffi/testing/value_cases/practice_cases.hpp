#pragma once

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"

// The practice dictation's progress and outcome.
namespace velunor::ffi::value_cases::practice {

// finished, inserted: 12 words in 2.5 s as 2 seconds and 500000000
// nanoseconds.
inline const Bytes inserted_12_words_in_2_5_s =
    bytes({{0, 0, 0, 4}, {0, 0, 0, 1}, {0, 0, 0, 12}, {0, 0, 0, 0, 0, 0, 0, 2}, {0x1D, 0xCD, 0x65, 0x00}});
inline const Bytes listening{0, 0, 0, 1};
inline const Bytes writing{0, 0, 0, 2};
inline const Bytes cancelled{0, 0, 0, 3};
inline const Bytes failed_microphone_blocked{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 7};
inline const Bytes failed_untrusted{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1};
inline const Bytes outcome_failed_nothing_heard{0, 0, 0, 2, 0, 0, 0, 4};
inline const Bytes result_zero(16, 0);

// Reads of a progress that fail.
inline const RefusedRead progress_reads[] = {
    {{0, 0, 0, 0}, "Invalid PracticeProgress enum value: 0", refusal::shell_bad_case},
    {{0, 0, 0, 5}, "Invalid PracticeProgress enum value: 5", refusal::shell_bad_case},
    {{0, 0, 0, 4, 0, 0, 0, 3}, "Invalid PracticeOutcome enum value: 3", refusal::shell_bad_case},
    // The failure's number is checked inside the outcome inside the
    // progress, and named as the failure.
    {{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 8}, "Invalid PracticeFailure enum value: 8", refusal::shell_bad_case},
    {{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0}, "Invalid PracticeFailure enum value: 0", refusal::shell_bad_case},
    // A case number accepted whose payload is cut short.
    {{0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 2},
     refusal::core_short_by_four,
     refusal::shell_past_end},
    {{0, 0, 0, 4}, refusal::core_short_by_four, refusal::shell_past_end},
    {{0, 0, 0, 1, 0}, refusal::core_left_over_one, refusal::shell_left_over},
};

}  // namespace velunor::ffi::value_cases::practice
