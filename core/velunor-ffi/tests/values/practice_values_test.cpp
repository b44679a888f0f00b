// The practice dictation's progress and outcome as the core writes and reads
// them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/practice_cases.hpp"
#include "velunor/ffi/generated/practice_converters.hpp"

namespace velunor::ffi::practice_values {
namespace {

using session::practice::PracticeFailure;
using session::practice::PracticeOutcome;
using session::practice::PracticeProgress;
using session::practice::PracticeResult;
using testing::expect_golden;
using testing::lift_failure;
namespace cases = value_cases::practice;

TEST(PracticeValues, ProgressAndOutcomesAsTheirBytes) {
  expect_golden(PracticeProgress::inserted(12, async::Duration::from_millis(2500)), cases::inserted_12_words_in_2_5_s);
  expect_golden(PracticeProgress{PracticeProgress::Listening{}}, cases::listening);
  expect_golden(PracticeProgress{PracticeProgress::Writing{}}, cases::writing);
  expect_golden(PracticeProgress{PracticeProgress::Cancelled{}}, cases::cancelled);
  expect_golden(PracticeProgress::failed(PracticeFailure::microphoneBlocked), cases::failed_microphone_blocked);
  expect_golden(PracticeProgress::failed(PracticeFailure::untrusted), cases::failed_untrusted);
  expect_golden(PracticeOutcome{PracticeOutcome::Failed{PracticeFailure::nothingHeard}},
                cases::outcome_failed_nothing_heard);
  expect_golden(PracticeResult{0, async::Duration::zero()}, cases::result_zero);
}

TEST(PracticeValues, ReadsThatFail) {
  for (const auto& row : cases::progress_reads) EXPECT_EQ(lift_failure<PracticeProgress>(row.bytes), row.core);
}

}  // namespace
}  // namespace velunor::ffi::practice_values
