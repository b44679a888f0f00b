#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/execution.hpp"
#include "velunor/ffi/testing/value_cases/generated/execution_observation.hpp"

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

// Every value of the families that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them. The keyboard key's error holds
// the client's error, whose server error only the core hands out, and so has
// no neutral form: each side keeps its own rows of it.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  const std::string action{executed_action};
  const ActionReport stale{ActionReport::stale{action, 2, StaleReason::selectionChanged}};
  const ActionExecution reported_execution{ActionExecution::reported{stale}};
  const ActionExecution invalidated_execution{ActionExecution::invalidated{}};

  // How an execution ended, the ledger's claims and entries.
  check(reported_execution, reported);
  check(invalidated_execution, invalidated);
  check(LedgerClaim{LedgerClaim::claimed{}}, claim_claimed);
  check(LedgerClaim{LedgerClaim::expired{}}, claim_expired);
  check(LedgerClaim{LedgerClaim::duplicate{invalidated_execution, LedgerDecision::pending}},
        claim_duplicate_invalidated_pending);
  check(LedgerClaim{LedgerClaim::duplicate{reported_execution, LedgerDecision::finished}},
        claim_duplicate_reported_finished);
  check(LedgerEntry{LedgerEntry::pending{}}, entry_pending);
  check(LedgerEntry{LedgerEntry::finished{stale}}, entry_finished);
  check(LedgerEntry{LedgerEntry::invalidated{}}, entry_invalidated);

  // The gate's verdicts and the executor's transports.
  check(GateVerdict{GateVerdict::passed{}}, verdict_passed);
  check(GateVerdict{GateVerdict::refused{std::nullopt, invalidated_execution}}, verdict_refused_unnamed);
  check(GateVerdict{GateVerdict::refused{GateRefusal::mutationGate, reported_execution}},
        verdict_refused_mutation_gate);
  check(ApplicationExecutionTransport::direct, transport_direct);
  check(ApplicationExecutionTransport::clipboard, transport_clipboard);

  // The planned write: the text as UTF-8 and as the UTF-16 units it puts
  // in, with the trace as planning left it.
  const DirectWrite write{RequestedOperation::replaceSelection,
                          "a\xF0\x9F\x98\x80",
                          {0x0061, 0xD83D, 0xDE00},
                          ReadbackReach{3, 2, std::nullopt, "w", std::nullopt, std::nullopt, 9}};
  check(write, direct_write);
  check(WritePlan{WritePlan::write{
            write, InsertionTrace{ContentTier::position, std::nullopt, std::nullopt, std::nullopt,
                                  ReliabilityLengthCheck::notChecked, ReliabilityOrigin::lineBreakOnly,
                                  ReliabilityCaretCheck::unread, 0, 0, 0, false, RequestedOperation::insert, false,
                                  std::nullopt, std::nullopt, std::nullopt}}},
        plan_write);
  check(WritePlan{WritePlan::refused{ActionFailureReason::capabilityMissing}}, plan_refused_capability_missing);

  // The shell's report of a write with every optional present, a
  // diagnostic of one step and a trace of one step with one attribute.
  const ReliabilityDiagnosticStepV3 step{5,
                                         ReliabilityStage::execution,
                                         std::nullopt,
                                         std::nullopt,
                                         ReliabilityDiagnosticStepV3Result::passed,
                                         std::nullopt,
                                         std::nullopt,
                                         std::nullopt,
                                         std::nullopt,
                                         ReliabilityLengthDelta::some,
                                         std::nullopt};
  const ExecutionTraceStep trace_step{
      DictationTraceStepName::clientExecutionRun,
      std::nullopt,
      0,
      7,
      DictationTraceStatus::ok,
      {{DictationTraceAttributeKey::velunorRoute, {ExecutionTraceValue::route{ReliabilityRoute::direct}}}}};
  ExecutionObservation observation{
      action,
      ReliabilityOperation::replaceSelection,
      reported_execution,
      true,
      ReliabilityAppClass::email,
      ReliabilitySupportedApp::mail,
      ReliabilityTargetRole::textArea,
      ReliabilityRoute::direct,
      ReliabilityLedger::finished,
      ReliabilityGate::entered,
      ReliabilityFailedCheck::none,
      ReliabilityWriteOutcome::accepted,
      ReliabilityFallbackPath::pasted,
      ReliabilityTransport::menu,
      ReliabilityPasteMenu::found,
      ReliabilityTier::window,
      ReliabilityReadback::matches,
      ReliabilityLengthCheck::expected,
      ReliabilityOrigin::other,
      ReliabilityCaretCheck::afterInserted,
      ReliabilityRecheck::notSecure,
      1,
      2,
      3,
      ReliabilityRestore::restored,
      true,
      false,
      40,
      50,
      60,
      ReliabilityAttemptDiagnosticV3{
          ReliabilityDiagnosticCompleteness::complete, "1.4.0", true, false, std::nullopt, true, {step}, std::nullopt},
      ExecutionTraceRecord{{trace_step}, false}};
  check(observation, full_observation());

  // Invalidated, with thirteen optionals, the counts, flags and durations
  // and the diagnostic and trace all absent: 23 absent tags after the
  // ledger.
  observation.execution = invalidated_execution;
  observation.joined = false;
  observation.gate = std::nullopt;
  observation.failedCheck = std::nullopt;
  observation.writeOutcome = std::nullopt;
  observation.fallbackPath = std::nullopt;
  observation.transport = std::nullopt;
  observation.pasteMenu = std::nullopt;
  observation.tier = std::nullopt;
  observation.readback = std::nullopt;
  observation.lengthCheck = std::nullopt;
  observation.origin = std::nullopt;
  observation.caretCheck = std::nullopt;
  observation.recheck = std::nullopt;
  observation.writes = observation.textReads = observation.settlePolls = std::nullopt;
  observation.restore = std::nullopt;
  observation.usedClipboard = observation.pasteAccepted = std::nullopt;
  observation.executionMs = observation.settleMs = observation.restoreMs = std::nullopt;
  observation.diagnostic = std::nullopt;
  observation.trace = std::nullopt;
  check(observation, bare_observation);
};

}  // namespace velunor::ffi::value_cases::execution
