// How an execution ended, the ledger's claims and entries, the gate's
// verdict, the planned direct write and the keyboard key's error, as the
// shell writes and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorCore/generated/execution_converters.hpp"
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

ActionExecution reportedExecution() {
  return {ActionExecution::reported{{ActionReport::stale{executedAction, 2, StaleReason::selectionChanged}}}};
}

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
            (LedgerEntry{LedgerEntry::finished{{ActionReport::stale{executedAction, 2, StaleReason::selectionChanged}}}}));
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
                                  i64(3), i64(2), {0}, {1, 0, 0, 0, 1, 'w'}, {0}, {0}, {1}, i64(9)});
  const Bytes traceBytes = bytes({{0, 0, 0, 4}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 3}, {0, 0, 0, 5}, Bytes(12, 0),
                                  {0}, {0, 0, 0, 1}, {0}, {0, 0, 0}});
  const DirectWrite write{RequestedOperation::replaceSelection, "a\xF0\x9F\x98\x80", {0x0061, 0xD83D, 0xDE00},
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
      {{KeyboardKeyRegistrationError::Client{{ClientError::Transport{VelunorShellSupport::TransportFailure::unavailable}}}},
       bytes({{0, 0, 0, 3, 0, 0, 0, 8}, text("unavailable")})},
  };
  for (const auto& row : rows) expectGolden(row.error, row.golden);
  EXPECT_EQ(readFailure<KeyboardKeyRegistrationError>({0, 0, 0, 4}), "Raw enum value doesn't match any cases");
}

}  // namespace VelunorCore::executionRecordsValues
