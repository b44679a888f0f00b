// How an execution ended, the ledger's claims and entries, the gate's
// verdict, the planned direct write, the shell's report of a write and the
// keyboard key's error: the families' shared cases as the core makes, writes
// and reads them (the shell checks the same list), the keyboard key's error
// (which has no neutral form), and the reads the core refuses in its own
// words.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/execution_cases.hpp"
#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/execution_observation_converters.hpp"
#include "velunor/ffi/generated/keyboard_values_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/execution_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/execution_observation_core.hpp"

namespace velunor::ffi::execution_records_values {

namespace pg = protocol::generated;
using client::error::ClientError;
using generated::ExecutionObservation;
using session::execution::ActionExecution;
using session::execution::ApplicationExecutionTransport;
using session::execution::readback::DirectWrite;
using session::generated::KeyboardKeyRegistrationError;
using testing::bytes;
using testing::Bytes;
using testing::expect_cases;
using testing::expect_golden;
using testing::i64;
using testing::lift;
using testing::lift_failure;
using testing::text;
namespace cases = value_cases::execution;

constexpr std::string_view kExecutedAction = cases::executed_action;

TEST(ExecutionRecordValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

TEST(ExecutionRecordValues, AnExecutionReadStopsAtItsFirstFailure) {
  EXPECT_EQ(lift_failure<ActionExecution>(cases::execution_bad_case.bytes), cases::execution_bad_case.core);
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

TEST(ExecutionRecordValues, TransportsAndPlannedWritesThatFail) {
  EXPECT_EQ(lift_failure<ApplicationExecutionTransport>({0, 0, 0, 3}),
            "Invalid ApplicationExecutionTransport enum value: 3");
  const Bytes& write_bytes = cases::direct_write;
  EXPECT_FALSE(lift<DirectWrite>(Bytes(write_bytes.begin(), write_bytes.end() - 1)));
  // A count of units the buffer cannot hold reserves no more than it could.
  EXPECT_FALSE(lift<DirectWrite>(bytes({{0, 0, 0, 1}, {0, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}, {0x00, 0x61}})));
}

TEST(ExecutionRecordValues, KeyboardKeyRegistrationErrors) {
  struct Row {
    KeyboardKeyRegistrationError error;
    Bytes golden;
  };
  const std::vector<Row> rows{
      {{KeyboardKeyRegistrationError::Unavailable{}}, cases::keyboard_unavailable},
      {{KeyboardKeyRegistrationError::Key{}}, cases::keyboard_key},
      {{KeyboardKeyRegistrationError::Client{ClientError::Disconnected{}}}, cases::keyboard_client_disconnected},
      {{KeyboardKeyRegistrationError::Client{ClientError::transport(client::error::TransportFailure::unavailable)}},
       cases::keyboard_client_transport_unavailable},
  };
  for (const auto& row : rows) expect_golden(row.error, row.golden);

  EXPECT_EQ(lift_failure<KeyboardKeyRegistrationError>(cases::keyboard_bad_case.bytes), cases::keyboard_bad_case.core);
  // The inner client error is named when its case is out of range.
  EXPECT_EQ(lift_failure<KeyboardKeyRegistrationError>({0, 0, 0, 3, 0, 0, 0, 13}),
            "Invalid ClientError enum value: 13");
  // A server error body and a session failure are only ever handed out, so
  // neither comes back in, however well formed.
  const auto body = lift<KeyboardKeyRegistrationError>({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 8, 0});
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().causes.at(0), "ApiError: the core only hands this value out");
  const auto session = lift<KeyboardKeyRegistrationError>({0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0});
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().causes.at(0), "SessionFailure: the core only hands this value out");
}

// Every cut of the full report fails for want of bytes, and what was read
// before the cut is released (the sanitizer's leak check holds the run to
// it); one byte too many is left over.
TEST(ExecutionObservationValues, EveryTruncationFailsAndASurplusByteIsLeftOver) {
  const Bytes full = cases::full_observation();
  for (std::size_t length = 0; length < full.size(); ++length) {
    const auto failure = lift_failure<ExecutionObservation>(Bytes(full.begin(), full.begin() + length));
    EXPECT_TRUE(failure.starts_with("not enough bytes remaining in buffer (")) << length << ": " << failure;
  }
  Bytes surplus = full;
  surplus.push_back(0);
  EXPECT_EQ(lift_failure<ExecutionObservation>(surplus), "junk data left in buffer after lifting (count: 1)");
}

TEST(ExecutionObservationValues, AReadStopsAtItsFirstFailingField) {
  const Bytes full = cases::full_observation();
  const std::size_t id = 4 + kExecutedAction.size();
  const std::size_t joined = id + 4 + 4 + cases::stale_report().size();
  struct Row {
    std::size_t at;
    Bytes replacement;
    std::string failure;
  };
  const std::vector<Row> rows{
      {id, {0, 0, 0, 3}, "Invalid ReliabilityOperation enum value: 3"},
      {id + 4, {0, 0, 0, 3}, "Invalid ActionExecution enum value: 3"},
      {joined, {2}, "unexpected byte for Boolean"},
      {joined + 1, {0, 0, 0, 8}, "Invalid ReliabilityAppClass enum value: 8"},
      {joined + 5, {0, 0, 0, 12}, "Invalid ReliabilitySupportedApp enum value: 12"},
      {joined + 5, {0, 0, 0, 0}, "Invalid ReliabilitySupportedApp enum value: 0"},
  };
  for (const auto& row : rows) {
    Bytes changed = full;
    std::copy(row.replacement.begin(), row.replacement.end(), changed.begin() + static_cast<std::ptrdiff_t>(row.at));
    EXPECT_EQ(lift_failure<ExecutionObservation>(changed), row.failure);
  }
  // An action id the protocol refuses fails as the custom type it is.
  Bytes upper = full;
  upper[4] = 'F';
  const auto refused = lift<ExecutionObservation>(upper);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("Lifting custom type `velunor::protocol::generated::ActionId`"))
      << refused.error().message;
}

}  // namespace velunor::ffi::execution_records_values
