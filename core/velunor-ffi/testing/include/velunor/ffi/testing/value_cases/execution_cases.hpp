#pragma once

#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"

// How an execution ended, the ledger's claims and entries, the gate's
// verdict, the planned direct write, the shell's report of a write and the
// keyboard key's error.
namespace velunor::ffi::value_cases::execution {

inline constexpr std::string_view executed_action = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The stale result of executed_action: case 4, the id, revision 2, reason 2.
inline Bytes stale_report() { return bytes({{0, 0, 0, 4}, text(executed_action), {1}, i64(2), {0, 0, 0, 2}}); }

inline const Bytes reported = bytes({{0, 0, 0, 1}, stale_report()});
inline const Bytes invalidated{0, 0, 0, 2};
inline const RefusedRead execution_bad_case{
    {0, 0, 0, 3}, "Invalid ActionExecution enum value: 3", refusal::shell_bad_case};

inline const Bytes claim_claimed{0, 0, 0, 1};
inline const Bytes claim_expired{0, 0, 0, 2};
// The duplicate of an invalidated execution decided pending.
inline const Bytes claim_duplicate_invalidated_pending{0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2};
inline const Bytes claim_duplicate_reported_finished = bytes({{0, 0, 0, 3, 0, 0, 0, 1}, stale_report(), {0, 0, 0, 1}});

inline const Bytes entry_pending{0, 0, 0, 1};
inline const Bytes entry_finished = bytes({{0, 0, 0, 2}, stale_report()});
inline const Bytes entry_invalidated{0, 0, 0, 3};

inline const Bytes verdict_passed{0, 0, 0, 1};
// Refused without a named check: 2, the absent tag, then the execution.
inline const Bytes verdict_refused_unnamed{0, 0, 0, 2, 0, 0, 0, 0, 2};
inline const Bytes verdict_refused_mutation_gate = bytes({{0, 0, 0, 2, 1, 0, 0, 0, 4, 0, 0, 0, 1}, stale_report()});

inline const Bytes transport_direct{0, 0, 0, 1};
inline const Bytes transport_clipboard{0, 0, 0, 2};

// A replacing write of "a😀" (five UTF-8 bytes and three UTF-16 units), its
// reach 3 and 2 with the text "w" and the length 9.
inline const Bytes direct_write = bytes({{0, 0, 0, 2},
                                         {0, 0, 0, 5, 'a', 0xF0, 0x9F, 0x98, 0x80},
                                         {0, 0, 0, 3, 0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00},
                                         i64(3),
                                         i64(2),
                                         {0},
                                         {1, 0, 0, 0, 1, 'w'},
                                         {0},
                                         {0},
                                         {1},
                                         i64(9)});
// Tier position, three absent tags, length notChecked, origin lineBreakOnly,
// caret unread, no counts, operation insert, three absent tags.
inline const Bytes insertion_trace = bytes({{0, 0, 0, 4},
                                            {0, 0, 0},
                                            {0, 0, 0, 1},
                                            {0, 0, 0, 3},
                                            {0, 0, 0, 5},
                                            Bytes(12, 0),
                                            {0},
                                            {0, 0, 0, 1},
                                            {0},
                                            {0, 0, 0}});
inline const Bytes plan_write = bytes({{0, 0, 0, 1}, direct_write, insertion_trace});
inline const Bytes plan_refused_capability_missing{0, 0, 0, 2, 0, 0, 0, 2};

inline const Bytes keyboard_unavailable{0, 0, 0, 1};
inline const Bytes keyboard_key{0, 0, 0, 2};
inline const Bytes keyboard_client_disconnected{0, 0, 0, 3, 0, 0, 0, 5, 0, 0};
inline const Bytes keyboard_client_transport_unavailable = bytes({{0, 0, 0, 3, 0, 0, 0, 8}, text("unavailable")});
inline const RefusedRead keyboard_bad_case{
    {0, 0, 0, 4}, "Invalid KeyboardKeyRegistrationError enum value: 4", refusal::shell_bad_case};

// The shell's report of a write with every optional present, a diagnostic
// of one step and a trace of one step with one attribute, field by field.
inline Bytes full_observation() {
  const Bytes tagged_one{1, 0, 0, 0, 1};
  return bytes({text(executed_action),
                {0, 0, 0, 2},
                {0, 0, 0, 1},
                stale_report(),
                {1},
                // application class, supported application, role, route, ledger
                {0, 0, 0, 2},
                {0, 0, 0, 2},
                {0, 0, 0, 2},
                {0, 0, 0, 1},
                {0, 0, 0, 2},
                // gate ... caret check, each present
                tagged_one,
                tagged_one,
                tagged_one,
                {1, 0, 0, 0, 17},
                tagged_one,
                tagged_one,
                tagged_one,
                {1, 0, 0, 0, 2},
                {1, 0, 0, 0, 4},
                {1, 0, 0, 0, 4},
                tagged_one,
                // recheck, the three counts, restore, the two flags, the three durations
                tagged_one,
                {1},
                i64(1),
                {1},
                i64(2),
                {1},
                i64(3),
                {1, 0, 0, 0, 2},
                {1, 1},
                {1, 0},
                {1},
                i64(40),
                {1},
                i64(50),
                {1},
                i64(60),
                // the diagnostic: complete, its version, three of four flags, one step, no boundary
                {1, 0, 0, 0, 1},
                {1},
                text("1.4.0"),
                {1, 1},
                {1, 0},
                {0},
                {1, 1},
                {0, 0, 0, 1},
                i64(5),
                {0, 0, 0, 8},
                {0},
                {0},
                {0, 0, 0, 2},
                {0},
                {0},
                {0},
                {0},
                {1, 0, 0, 0, 3},
                {0},
                {0},
                // the trace: one step with one attribute, not truncated
                {1, 0, 0, 0, 1},
                {0, 0, 0, 3},
                {0},
                i64(0),
                i64(7),
                {0, 0, 0, 1},
                {0, 0, 0, 1},
                {0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 1},
                {0}});
}

// The same report invalidated, with every optional absent: 23 absent tags
// after the ledger.
inline const Bytes bare_observation = bytes({text(executed_action),
                                             {0, 0, 0, 2},
                                             {0, 0, 0, 2},
                                             {0},
                                             {0, 0, 0, 2},
                                             {0, 0, 0, 2},
                                             {0, 0, 0, 2},
                                             {0, 0, 0, 1},
                                             {0, 0, 0, 2},
                                             Bytes(23, 0)});

}  // namespace velunor::ffi::value_cases::execution
