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

namespace VelunorCore::executionRecordsValues {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::i64;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;

const std::string executedAction = "0f8fad5b-d9cb-469f-a165-70867728950e";

ActionReport staleResult() { return {ActionReport::stale{executedAction, 2, StaleReason::selectionChanged}}; }

ActionExecution reportedExecution() { return {ActionExecution::reported{staleResult()}}; }

Bytes staleReport() { return bytes({{0, 0, 0, 4}, text(executedAction), {1}, i64(2), {0, 0, 0, 2}}); }

const ActionExecution invalidatedExecution{ActionExecution::invalidated{}};

TEST(ExecutionRecordsShell, ExecutionsClaimsAndEntriesAsTheirBytes) {
  expectGolden(reportedExecution(), bytes({{0, 0, 0, 1}, staleReport()}));
  expectGolden(invalidatedExecution, {0, 0, 0, 2});
  EXPECT_EQ(readFailure<ActionExecution>({0, 0, 0, 3}), "Raw enum value doesn't match any cases");

  struct ClaimRow {
    Bytes golden;
    LedgerClaim claim;
  };
  const std::vector<ClaimRow> claims{
      {{0, 0, 0, 1}, {LedgerClaim::claimed{}}},
      {{0, 0, 0, 2}, {LedgerClaim::expired{}}},
      // The duplicate of an invalidated execution decided pending.
      {{0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2}, {LedgerClaim::duplicate{invalidatedExecution, LedgerDecision::pending}}},
      {bytes({{0, 0, 0, 3, 0, 0, 0, 1}, staleReport(), {0, 0, 0, 1}}),
       {LedgerClaim::duplicate{reportedExecution(), LedgerDecision::finished}}},
  };
  for (const auto& row : claims) EXPECT_EQ(readBack<LedgerClaim>(row.golden), row.claim);

  EXPECT_EQ(readBack<LedgerEntry>({0, 0, 0, 1}), (LedgerEntry{LedgerEntry::pending{}}));
  EXPECT_EQ(readBack<LedgerEntry>(bytes({{0, 0, 0, 2}, staleReport()})),
            (LedgerEntry{LedgerEntry::finished{staleResult()}}));
  EXPECT_EQ(readBack<LedgerEntry>({0, 0, 0, 3}), (LedgerEntry{LedgerEntry::invalidated{}}));
}

TEST(ExecutionRecordsShell, GateVerdictsAndTransports) {
  EXPECT_EQ(readBack<GateVerdict>({0, 0, 0, 1}), (GateVerdict{GateVerdict::passed{}}));
  EXPECT_EQ(readBack<GateVerdict>({0, 0, 0, 2, 0, 0, 0, 0, 2}),
            (GateVerdict{GateVerdict::refused{std::nullopt, invalidatedExecution}}));
  EXPECT_EQ(readBack<GateVerdict>(bytes({{0, 0, 0, 2, 1, 0, 0, 0, 4, 0, 0, 0, 1}, staleReport()})),
            (GateVerdict{GateVerdict::refused{GateRefusal::mutationGate, reportedExecution()}}));
  EXPECT_EQ(readFailure<GateVerdict>({0, 0, 0, 2, 2}), "Unexpected optional tag; should be 0 or 1");

  EXPECT_EQ(written(ApplicationExecutionTransport::direct), Bytes({0, 0, 0, 1}));
  EXPECT_EQ(written(ApplicationExecutionTransport::clipboard), Bytes({0, 0, 0, 2}));
}

TEST(ExecutionRecordsShell, APlannedWriteCarriesItsUnitsAndTrace) {
  const Bytes writeBytes = bytes({{0, 0, 0, 2},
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
  const Bytes traceBytes = bytes({{0, 0, 0, 4},
                                  {0, 0, 0},
                                  {0, 0, 0, 1},
                                  {0, 0, 0, 3},
                                  {0, 0, 0, 5},
                                  Bytes(12, 0),
                                  {0},
                                  {0, 0, 0, 1},
                                  {0},
                                  {0, 0, 0}});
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
  EXPECT_EQ(readBack<WritePlan>(bytes({{0, 0, 0, 1}, writeBytes, traceBytes})),
            (WritePlan{WritePlan::write{write, trace}}));
  EXPECT_EQ(readBack<WritePlan>({0, 0, 0, 2, 0, 0, 0, 2}),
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
      {{KeyboardKeyRegistrationError::Unavailable{}}, {0, 0, 0, 1}},
      {{KeyboardKeyRegistrationError::Key{}}, {0, 0, 0, 2}},
      {{KeyboardKeyRegistrationError::Client{{ClientError::Disconnected{std::nullopt, std::nullopt}}}},
       {0, 0, 0, 3, 0, 0, 0, 5, 0, 0}},
      {{KeyboardKeyRegistrationError::Client{
           {ClientError::Transport{VelunorShellSupport::TransportFailure::unavailable}}}},
       bytes({{0, 0, 0, 3, 0, 0, 0, 8}, text("unavailable")})},
  };
  for (const auto& row : rows) expectGolden(row.error, row.golden);
  EXPECT_EQ(readFailure<KeyboardKeyRegistrationError>({0, 0, 0, 4}), "Raw enum value doesn't match any cases");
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
  const Bytes taggedOne{1, 0, 0, 0, 1};
  EXPECT_EQ(written(observation), bytes({text(executedAction),
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 1},
                                         staleReport(),
                                         {1},
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 1},
                                         {0, 0, 0, 2},
                                         taggedOne,
                                         taggedOne,
                                         taggedOne,
                                         {1, 0, 0, 0, 17},
                                         taggedOne,
                                         taggedOne,
                                         taggedOne,
                                         {1, 0, 0, 0, 2},
                                         {1, 0, 0, 0, 4},
                                         {1, 0, 0, 0, 4},
                                         taggedOne,
                                         taggedOne,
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
                                         {1, 0, 0, 0, 1},
                                         {0, 0, 0, 3},
                                         {0},
                                         i64(0),
                                         i64(7),
                                         {0, 0, 0, 1},
                                         {0, 0, 0, 1},
                                         {0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 1},
                                         {0}}));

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
  EXPECT_EQ(written(observation), bytes({text(executedAction),
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 2},
                                         {0},
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 2},
                                         {0, 0, 0, 1},
                                         {0, 0, 0, 2},
                                         Bytes(23, 0)}));
}

}  // namespace VelunorCore::executionRecordsValues
