// How an execution ended, the ledger's claims and entries, the gate's
// verdict, the planned direct write and the keyboard key's error, as the
// core writes and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/keyboard_values_converters.hpp"

namespace velunor::ffi::execution_records_values {

namespace pg = protocol::generated;
using client::error::ClientError;
using generated::KeyboardKeyRegistrationError;
using session::execution::ActionExecution;
using session::execution::ApplicationExecutionTransport;
using session::execution::GateRefusal;
using session::execution::GateVerdict;
using session::execution::LedgerEntry;
using session::execution::readback::DirectWrite;
using session::execution::readback::InsertionTrace;
using session::execution::readback::ReadbackReach;
using session::execution::readback::WritePlan;
using session::generated::LedgerClaim;
using session::generated::LedgerDecision;
using testing::bytes;
using testing::Bytes;
using testing::decoded;
using testing::expect_golden;
using testing::i64;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;

constexpr std::string_view kExecutedAction = "0f8fad5b-d9cb-469f-a165-70867728950e";

pg::ActionResult stale_result() {
  return decoded<pg::ActionResult>(R"({"status":"stale","actionId":")" + std::string(kExecutedAction) +
                                   R"(","observedRevision":2,"error":"selectionChanged"})");
}

// The report of stale_result(): case 4, the id, revision 2, reason 2.
Bytes stale_report() { return bytes({{0, 0, 0, 4}, text(kExecutedAction), {1}, i64(2), {0, 0, 0, 2}}); }

ActionExecution reported() { return {stale_result()}; }

TEST(ExecutionRecordValues, ExecutionsClaimsAndEntriesAsTheirBytes) {
  expect_golden(reported(), bytes({{0, 0, 0, 1}, stale_report()}));
  expect_golden(ActionExecution::invalidated(), {0, 0, 0, 2});

  struct ClaimRow {
    LedgerClaim claim;
    Bytes golden;
  };
  const std::vector<ClaimRow> claims{
      {{LedgerClaim::claimed{}}, {0, 0, 0, 1}},
      {{LedgerClaim::expired{}}, {0, 0, 0, 2}},
      // The duplicate of an invalidated execution decided pending.
      {{LedgerClaim::duplicate{ActionExecution::invalidated(), LedgerDecision::pending}},
       {0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2}},
      {{LedgerClaim::duplicate{reported(), LedgerDecision::finished}},
       bytes({{0, 0, 0, 3, 0, 0, 0, 1}, stale_report(), {0, 0, 0, 1}})},
  };
  for (const auto& row : claims) EXPECT_EQ(lowered(row.claim), row.golden);

  EXPECT_EQ(lowered(LedgerEntry::pending()), Bytes({0, 0, 0, 1}));
  EXPECT_EQ(lowered(LedgerEntry::finished(stale_result())), bytes({{0, 0, 0, 2}, stale_report()}));
  EXPECT_EQ(lowered(LedgerEntry::invalidated()), Bytes({0, 0, 0, 3}));
}

TEST(ExecutionRecordValues, AnExecutionReadStopsAtItsFirstFailure) {
  EXPECT_EQ(lift_failure<ActionExecution>({0, 0, 0, 3}), "Invalid ActionExecution enum value: 3");
  EXPECT_EQ(lift_failure<ActionExecution>({0, 0, 0, 0}), "Invalid ActionExecution enum value: 0");
  // The inner reason is named, never the outer execution.
  EXPECT_EQ(lift_failure<ActionExecution>(bytes({{0, 0, 0, 1, 0, 0, 0, 4}, text(kExecutedAction), {0}, {0, 0, 0, 5}})),
            "Invalid StaleReason enum value: 5");
  // A case accepted whose report is cut short.
  EXPECT_EQ(lift_failure<ActionExecution>({0, 0, 0, 1, 0, 0}), "not enough bytes remaining in buffer (2 < 4)");
  EXPECT_EQ(lift_failure<ActionExecution>({0, 0, 0, 2, 0}), "junk data left in buffer after lifting (count: 1)");
  // A report the result's constructors refuse fails as the result.
  const auto refused = lift<ActionExecution>(bytes({{0, 0, 0, 1, 0, 0, 0, 1}, text(kExecutedAction), {1}, i64(-1)}));
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().causes.size(), 1u);
  EXPECT_TRUE(refused.error().causes[0].starts_with("ActionResult: ")) << refused.error().causes[0];
}

TEST(ExecutionRecordValues, GateVerdictsAndTransports) {
  EXPECT_EQ(lowered(GateVerdict{GateVerdict::Passed{}}), Bytes({0, 0, 0, 1}));
  // Refused without a named check: 2, the absent tag, then the execution.
  EXPECT_EQ(lowered(GateVerdict{GateVerdict::Refused{std::nullopt, ActionExecution::invalidated()}}),
            Bytes({0, 0, 0, 2, 0, 0, 0, 0, 2}));
  EXPECT_EQ(lowered(GateVerdict{GateVerdict::Refused{GateRefusal::mutationGate, reported()}}),
            bytes({{0, 0, 0, 2, 1, 0, 0, 0, 4, 0, 0, 0, 1}, stale_report()}));

  EXPECT_EQ(lift<ApplicationExecutionTransport>({0, 0, 0, 1}), ApplicationExecutionTransport::direct);
  EXPECT_EQ(lift<ApplicationExecutionTransport>({0, 0, 0, 2}), ApplicationExecutionTransport::clipboard);
  EXPECT_EQ(lift_failure<ApplicationExecutionTransport>({0, 0, 0, 3}),
            "Invalid ApplicationExecutionTransport enum value: 3");
}

TEST(ExecutionRecordValues, APlannedWriteCarriesItsUnitsAndTrace) {
  // "a😀" is five UTF-8 bytes and three UTF-16 units.
  const DirectWrite write{pg::RequestedOperation::replaceSelection, "a\xF0\x9F\x98\x80", u"a\U0001F600",
                          ReadbackReach{3, 2, std::nullopt, "w", std::nullopt, std::nullopt, 9}};
  const Bytes write_bytes = bytes({{0, 0, 0, 2},
                                   {0, 0, 0, 5, 'a', 0xF0, 0x9F, 0x98, 0x80},
                                   {0, 0, 0, 3, 0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00},
                                   i64(3), i64(2), {0}, {1, 0, 0, 0, 1, 'w'}, {0}, {0}, {1}, i64(9)});
  EXPECT_EQ(lowered(write), write_bytes);

  InsertionTrace trace;
  trace.origin = pg::ReliabilityOrigin::lineBreakOnly;
  // Tier position, three absent tags, length notChecked, origin lineBreakOnly,
  // caret unread, no counts, operation insert, three absent tags.
  const Bytes trace_bytes = bytes({{0, 0, 0, 4}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 3}, {0, 0, 0, 5}, Bytes(12, 0),
                                   {0}, {0, 0, 0, 1}, {0}, {0, 0, 0}});
  EXPECT_EQ(lowered(WritePlan{WritePlan::Write{write, trace}}), bytes({{0, 0, 0, 1}, write_bytes, trace_bytes}));
  EXPECT_EQ(lowered(WritePlan{pg::ActionFailureReason::capabilityMissing}), Bytes({0, 0, 0, 2, 0, 0, 0, 2}));
}

TEST(ExecutionRecordValues, KeyboardKeyRegistrationErrors) {
  struct Row {
    KeyboardKeyRegistrationError error;
    Bytes golden;
  };
  const std::vector<Row> rows{
      {{KeyboardKeyRegistrationError::Unavailable{}}, {0, 0, 0, 1}},
      {{KeyboardKeyRegistrationError::Key{}}, {0, 0, 0, 2}},
      {{KeyboardKeyRegistrationError::Client{ClientError::Disconnected{}}}, {0, 0, 0, 3, 0, 0, 0, 5, 0, 0}},
      {{KeyboardKeyRegistrationError::Client{ClientError::transport(client::error::TransportFailure::unavailable)}},
       bytes({{0, 0, 0, 3, 0, 0, 0, 8}, text("unavailable")})},
  };
  for (const auto& row : rows) expect_golden(row.error, row.golden);

  EXPECT_EQ(lift_failure<KeyboardKeyRegistrationError>({0, 0, 0, 4}),
            "Invalid KeyboardKeyRegistrationError enum value: 4");
  // The inner client error is named when its case is out of range.
  EXPECT_EQ(lift_failure<KeyboardKeyRegistrationError>({0, 0, 0, 3, 0, 0, 0, 13}),
            "Invalid ClientError enum value: 13");
  // A server error body is only ever handed out, so it never comes back in.
  const auto body = lift<KeyboardKeyRegistrationError>({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 8, 0});
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().causes.at(0), "ApiError: the core only hands this value out");
}

}  // namespace velunor::ffi::execution_records_values
