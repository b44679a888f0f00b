#pragma once

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"

// The values the shell's ports and the core's construction exchange.
namespace velunor::ffi::value_cases::ports {

inline const Bytes unexpected_empty{0, 0, 0, 1, 0, 0, 0, 0};
inline const Bytes key_locked{0, 0, 0, 2};
inline const Bytes keyboard_key_failed{0, 0, 0, 3};
inline const RefusedRead key_failure_reads[] = {
    {{0, 0, 0, 2, 0}, refusal::core_left_over_one, refusal::shell_left_over},
    {{0, 0, 0, 5}, "Invalid KeyFailure enum value: 5", refusal::shell_bad_case},
};
inline const Bytes no_microphone_inputs{0, 0, 0, 0, 0};
inline const Bytes no_links{0, 0, 0, 0};
inline const Bytes http_answer_200_empty{0, 200, 0, 0, 0, 0};
inline const Bytes screen_templates{0, 0, 0, 9};
inline const Bytes notice_ready_empty{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
// The probe's counts: 1, 2 and 3, sent, 4 and 5, not cut, stopped.
inline const Bytes probe_sent{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2,
                              0, 0, 0, 3, 1, 0, 0, 0, 4, 0, 0, 0, 5, 0, 1};

}  // namespace velunor::ffi::value_cases::ports
