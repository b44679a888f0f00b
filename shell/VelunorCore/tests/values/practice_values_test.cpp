// The practice dictation's progress and outcome as the shell writes and reads
// them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/practice_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::practiceValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readFailure;

PracticeProgress finishedWith(PracticeOutcome outcome) {
  return PracticeProgress{PracticeProgress::finished{std::move(outcome)}};
}

TEST(PracticeValues, ProgressAndOutcomesAsTheirBytes) {
  // finished, inserted: 12 words in 2.5 s as 2 seconds and 500000000
  // nanoseconds.
  expectGolden(finishedWith(PracticeOutcome{PracticeOutcome::inserted{PracticeResult{12, 2.5}}}),
               bytes({{0, 0, 0, 4}, {0, 0, 0, 1}, {0, 0, 0, 12}, {0, 0, 0, 0, 0, 0, 0, 2}, {0x1D, 0xCD, 0x65, 0x00}}));
  expectGolden(PracticeProgress{PracticeProgress::listening{}}, {0, 0, 0, 1});
  expectGolden(PracticeProgress{PracticeProgress::writing{}}, {0, 0, 0, 2});
  expectGolden(PracticeProgress{PracticeProgress::cancelled{}}, {0, 0, 0, 3});
  expectGolden(finishedWith(PracticeOutcome{PracticeOutcome::failed{PracticeFailure::microphoneBlocked}}),
               {0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 7});
  expectGolden(PracticeOutcome{PracticeOutcome::failed{PracticeFailure::nothingHeard}}, {0, 0, 0, 2, 0, 0, 0, 4});
  expectGolden(PracticeResult{0, 0.0}, Bytes(16, 0));
}

TEST(PracticeValues, ReadsThatFailStopTheShellsRead) {
  const std::string badCase = "Raw enum value doesn't match any cases";
  const struct {
    Bytes bytes;
    std::string failure;
  } rows[] = {
      {{0, 0, 0, 5}, badCase},
      {{0, 0, 0, 4, 0, 0, 0, 3}, badCase},
      {{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 8}, badCase},
      {{0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 2},
       "Reading the requested value would read past the end of the buffer"},
      {{0, 0, 0, 1, 0}, "The buffer still has data after lifting its containing value"},
  };
  for (const auto& row : rows) EXPECT_EQ(readFailure<PracticeProgress>(row.bytes), row.failure);
}

}  // namespace
}  // namespace VelunorCore::practiceValues
