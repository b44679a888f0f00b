// How an execution ended, the ledger's claims and entries, the gate's
// verdict, the planned direct write, the shell's report of a write and the
// keyboard key's error: the families' shared cases as the shell makes,
// writes and reads them (the core checks the same list), the keyboard key's
// error (which has no neutral form), and the reads the shell refuses in its
// own words.

#include <gtest/gtest.h>

#include <vector>

#include "VelunorCore/generated/execution_converters.hpp"
#include "VelunorCore/generated/execution_observation_converters.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "VelunorCore/testing/generated/execution_cases.hpp"
#include "VelunorCore/testing/generated/execution_observation_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/execution_cases.hpp"

namespace VelunorCore::executionRecordsValues {

using testing::Bytes;
using testing::expectCases;
using testing::expectGolden;
using testing::readFailure;
namespace cases = velunor::ffi::value_cases::execution;

TEST(ExecutionRecordsShell, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

TEST(ExecutionRecordsShell, ReadsThatFail) {
  EXPECT_EQ(readFailure<ActionExecution>(cases::execution_bad_case.bytes), cases::execution_bad_case.shell);
  EXPECT_EQ(readFailure<GateVerdict>({0, 0, 0, 2, 2}), "Unexpected optional tag; should be 0 or 1");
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

}  // namespace VelunorCore::executionRecordsValues
