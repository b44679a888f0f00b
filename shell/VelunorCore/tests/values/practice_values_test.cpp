// The practice dictation's progress and outcome as the shell writes and reads
// them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <utility>

#include "VelunorCore/generated/practice_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/practice_cases.hpp"

namespace VelunorCore::practiceValues {
namespace {

using testing::expectGolden;
using testing::readFailure;
namespace cases = velunor::ffi::value_cases::practice;

PracticeProgress finishedWith(PracticeOutcome outcome) {
  return PracticeProgress{PracticeProgress::finished{std::move(outcome)}};
}

TEST(PracticeValues, ProgressAndOutcomesAsTheirBytes) {
  expectGolden(finishedWith(PracticeOutcome{PracticeOutcome::inserted{PracticeResult{12, 2.5}}}),
               cases::inserted_12_words_in_2_5_s);
  expectGolden(PracticeProgress{PracticeProgress::listening{}}, cases::listening);
  expectGolden(PracticeProgress{PracticeProgress::writing{}}, cases::writing);
  expectGolden(PracticeProgress{PracticeProgress::cancelled{}}, cases::cancelled);
  expectGolden(finishedWith(PracticeOutcome{PracticeOutcome::failed{PracticeFailure::microphoneBlocked}}),
               cases::failed_microphone_blocked);
  expectGolden(finishedWith(PracticeOutcome{PracticeOutcome::failed{PracticeFailure::untrusted}}),
               cases::failed_untrusted);
  expectGolden(PracticeOutcome{PracticeOutcome::failed{PracticeFailure::nothingHeard}},
               cases::outcome_failed_nothing_heard);
  expectGolden(PracticeResult{0, 0.0}, cases::result_zero);
}

TEST(PracticeValues, ReadsThatFailStopTheShellsRead) {
  for (const auto& row : cases::progress_reads) EXPECT_EQ(readFailure<PracticeProgress>(row.bytes), row.shell);
}

}  // namespace
}  // namespace VelunorCore::practiceValues
