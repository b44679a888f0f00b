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
// The capture's start: 1 s and 5 ns, within its budget, prepared, 512
// frames a buffer, 48 kHz in two channels.
inline const Bytes capture_start =
    bytes({{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5}, {1}, {0}, {1}, {0, 0, 2, 0}, {0, 0, 0xBB, 0x80}, {0, 0, 0, 2}});
// The capture's summary: 1 frame in 2 chunks, its end 0.5 s after its
// stop was asked, ended by its duration limit.
inline const Bytes capture_summary = bytes({{0, 0, 0, 0, 0, 0, 0, 1},
                                            Bytes(16, 0),
                                            {0, 0, 0, 0, 0, 0, 0, 2},
                                            Bytes(8, 0),
                                            {0},
                                            {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x1D, 0xCD, 0x65, 0},
                                            {0, 0, 0, 2}});

}  // namespace velunor::ffi::value_cases::ports
