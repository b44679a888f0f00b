// How an execution ended, the ledger's claims and entries, the gate's
// verdict, the planned direct write, the shell's report of a write and the
// keyboard key's error, as the shell writes and reads them: the same bytes
// as the core's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorCore/generated/execution_converters.hpp"
#include "VelunorCore/generated/execution_observation_converters.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/execution_cases.hpp"

namespace VelunorCore::executionRecordsValues {

using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;
namespace cases = velunor::ffi::value_cases::execution;

const std::string executedAction{cases::executed_action};

ActionReport staleResult() { return {ActionReport::stale{executedAction, 2, StaleReason::selectionChanged}}; }

ActionExecution reportedExecution() { return {ActionExecution::reported{staleResult()}}; }

const ActionExecution invalidatedExecution{ActionExecution::invalidated{}};

TEST(ExecutionRecordsShell, ExecutionsClaimsAndEntriesAsTheirBytes) {
  expectGolden(reportedExecution(), cases::reported);
  expectGolden(invalidatedExecution, cases::invalidated);
  EXPECT_EQ(readFailure<ActionExecution>(cases::execution_bad_case.bytes), cases::execution_bad_case.shell);

  struct ClaimRow {
    Bytes golden;
    LedgerClaim claim;
  };
  const std::vector<ClaimRow> claims{
      {cases::claim_claimed, {LedgerClaim::claimed{}}},
      {cases::claim_expired, {LedgerClaim::expired{}}},
      {cases::claim_duplicate_invalidated_pending,
       {LedgerClaim::duplicate{invalidatedExecution, LedgerDecision::pending}}},
      {cases::claim_duplicate_reported_finished,
       {LedgerClaim::duplicate{reportedExecution(), LedgerDecision::finished}}},
  };
  for (const auto& row : claims) EXPECT_EQ(readBack<LedgerClaim>(row.golden), row.claim);

  EXPECT_EQ(readBack<LedgerEntry>(cases::entry_pending), (LedgerEntry{LedgerEntry::pending{}}));
  EXPECT_EQ(readBack<LedgerEntry>(cases::entry_finished), (LedgerEntry{LedgerEntry::finished{staleResult()}}));
  EXPECT_EQ(readBack<LedgerEntry>(cases::entry_invalidated), (LedgerEntry{LedgerEntry::invalidated{}}));
}

TEST(ExecutionRecordsShell, GateVerdictsAndTransports) {
  EXPECT_EQ(readBack<GateVerdict>(cases::verdict_passed), (GateVerdict{GateVerdict::passed{}}));
  EXPECT_EQ(readBack<GateVerdict>(cases::verdict_refused_unnamed),
            (GateVerdict{GateVerdict::refused{std::nullopt, invalidatedExecution}}));
  EXPECT_EQ(readBack<GateVerdict>(cases::verdict_refused_mutation_gate),
            (GateVerdict{GateVerdict::refused{GateRefusal::mutationGate, reportedExecution()}}));
  EXPECT_EQ(readFailure<GateVerdict>({0, 0, 0, 2, 2}), "Unexpected optional tag; should be 0 or 1");

  EXPECT_EQ(written(ApplicationExecutionTransport::direct), cases::transport_direct);
  EXPECT_EQ(written(ApplicationExecutionTransport::clipboard), cases::transport_clipboard);
}

TEST(ExecutionRecordsShell, APlannedWriteCarriesItsUnitsAndTrace) {
  const DirectWrite write{RequestedOperation::replaceSelection,
                          "a\xF0\x9F\x98\x80",
                          {0x0061, 0xD83D, 0xDE00},
                          ReadbackReach{3, 2, std::nullopt, "w", std::nullopt, std::nullopt, 9}};
  const InsertionTrace trace{ContentTier::position,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             ReliabilityLengthCheck::notChecked,
                             ReliabilityOrigin::lineBreakOnly,
                             ReliabilityCaretCheck::unread,
                             0,
                             0,
                             0,
                             false,
                             RequestedOperation::insert,
                             false,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt};
  EXPECT_EQ(readBack<WritePlan>(cases::plan_write), (WritePlan{WritePlan::write{write, trace}}));
  EXPECT_EQ(readBack<WritePlan>(cases::plan_refused_capability_missing),
            (WritePlan{WritePlan::refused{ActionFailureReason::capabilityMissing}}));
  // A unit count longer than the units that follow.
  EXPECT_EQ(readFailure<DirectWrite>({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x61}),
            "Reading the requested value would read past the end of the buffer");
}

TEST(ExecutionRecordsShell, KeyboardKeyRegistrationErrors) {
  struct Row {
    KeyboardKeyRegistrationError error;
    Bytes golden;
  };
  const std::vector<Row> rows{
      {{KeyboardKeyRegistrationError::Unavailable{}}, cases::keyboard_unavailable},
      {{KeyboardKeyRegistrationError::Key{}}, cases::keyboard_key},
      {{KeyboardKeyRegistrationError::Client{{ClientError::Disconnected{std::nullopt, std::nullopt}}}},
       cases::keyboard_client_disconnected},
      {{KeyboardKeyRegistrationError::Client{
           {ClientError::Transport{VelunorShellSupport::TransportFailure::unavailable}}}},
       cases::keyboard_client_transport_unavailable},
  };
  for (const auto& row : rows) expectGolden(row.error, row.golden);
  EXPECT_EQ(readFailure<KeyboardKeyRegistrationError>(cases::keyboard_bad_case.bytes), cases::keyboard_bad_case.shell);
  // Its description names the nested client error with its part.
  const ClientError timedOut{ClientError::Transport{VelunorShellSupport::TransportFailure::timeout}};
  EXPECT_EQ(describe(KeyboardKeyRegistrationError{KeyboardKeyRegistrationError::Client{timedOut}}),
            "VelunorCore.KeyboardKeyRegistrationError.Client(VelunorCore.ClientError.Transport("
            "VelunorShellSupport.TransportFailure.timeout))");
  EXPECT_EQ(describe(KeyboardKeyRegistrationError{KeyboardKeyRegistrationError::Unavailable{}}),
            "VelunorCore.KeyboardKeyRegistrationError.Unavailable");
}

TEST(ExecutionRecordsShell, TheReportOfAWriteAsItsBytes) {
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
  const ExecutionTraceStep traceStep{
      DictationTraceStepName::clientExecutionRun,
      std::nullopt,
      0,
      7,
      DictationTraceStatus::ok,
      {{DictationTraceAttributeKey::velunorRoute, {ExecutionTraceValue::route{ReliabilityRoute::direct}}}}};
  ExecutionObservation observation{
      executedAction,
      ReliabilityOperation::replaceSelection,
      reportedExecution(),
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
      ExecutionTraceRecord{{traceStep}, false}};
  EXPECT_EQ(written(observation), cases::full_observation());

  // Invalidated with every optional absent: 23 absent tags after the ledger.
  observation.execution = invalidatedExecution;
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
  EXPECT_EQ(written(observation), cases::bare_observation);
}

}  // namespace VelunorCore::executionRecordsValues
