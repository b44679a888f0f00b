// The practice dictation's progress and outcome as the core writes and reads
// them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/practice_converters.hpp"

namespace velunor::ffi::practice_values {
namespace {

using session::practice::PracticeFailure;
using session::practice::PracticeOutcome;
using session::practice::PracticeProgress;
using session::practice::PracticeResult;
using testing::Bytes;
using testing::bytes;
using testing::expect_golden;
using testing::lift_failure;

TEST(PracticeValues, ProgressAndOutcomesAsTheirBytes) {
  // finished, inserted: 12 words in 2.5 s as 2 seconds and 500000000
  // nanoseconds.
  expect_golden(PracticeProgress::inserted(12, async::Duration::from_millis(2500)),
                bytes({{0, 0, 0, 4}, {0, 0, 0, 1}, {0, 0, 0, 12}, {0, 0, 0, 0, 0, 0, 0, 2}, {0x1D, 0xCD, 0x65, 0x00}}));
  expect_golden(PracticeProgress{PracticeProgress::Listening{}}, {0, 0, 0, 1});
  expect_golden(PracticeProgress{PracticeProgress::Writing{}}, {0, 0, 0, 2});
  expect_golden(PracticeProgress{PracticeProgress::Cancelled{}}, {0, 0, 0, 3});
  expect_golden(PracticeProgress::failed(PracticeFailure::microphoneBlocked), {0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 7});
  expect_golden(PracticeProgress::failed(PracticeFailure::untrusted), {0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1});
  expect_golden(PracticeOutcome{PracticeOutcome::Failed{PracticeFailure::nothingHeard}}, {0, 0, 0, 2, 0, 0, 0, 4});
  expect_golden(PracticeResult{0, async::Duration::zero()}, Bytes(16, 0));
}

TEST(PracticeValues, ReadsThatFail) {
  const struct {
    Bytes bytes;
    std::string failure;
  } rows[] = {
      {{0, 0, 0, 0}, "Invalid PracticeProgress enum value: 0"},
      {{0, 0, 0, 5}, "Invalid PracticeProgress enum value: 5"},
      {{0, 0, 0, 4, 0, 0, 0, 3}, "Invalid PracticeOutcome enum value: 3"},
      // The failure's number is checked inside the outcome inside the
      // progress, and named as the failure.
      {{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 8}, "Invalid PracticeFailure enum value: 8"},
      {{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0}, "Invalid PracticeFailure enum value: 0"},
      // A case number accepted whose payload is cut short.
      {{0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 2}, "not enough bytes remaining in buffer (0 < 4)"},
      {{0, 0, 0, 4}, "not enough bytes remaining in buffer (0 < 4)"},
      {{0, 0, 0, 1, 0}, "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(lift_failure<PracticeProgress>(row.bytes), row.failure);
}

}  // namespace
}  // namespace velunor::ffi::practice_values
