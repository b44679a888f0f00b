// The focused field's context, readback, revalidation and facts: the
// family's shared cases as the shell makes, writes and reads them (the core
// checks the same list), and the reads the shell refuses in its own words.

#include <gtest/gtest.h>

#include "VelunorCore/generated/target_context_converters.hpp"
#include "VelunorCore/testing/generated/target_context_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/target_context_cases.hpp"

namespace VelunorCore {
namespace target_context_values_test {

using testing::Bytes;
using testing::expectCases;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::target_context;

TEST(TargetContextValues, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

TEST(TargetContextValues, ACutBoundsRecordIsRefused) {
  EXPECT_EQ(readFailure<ContextReadBounds>(Bytes(31, 0)),
            "Reading the requested value would read past the end of the buffer");
}

TEST(TargetContextValues, ReadsThatFailStopTheShellsRead) {
  EXPECT_EQ(readFailure<CapturedContext>(cases::captured_bad_operation.bytes), cases::captured_bad_operation.shell);
  EXPECT_EQ(readFailure<Readback>(cases::readback_bad_gap.bytes), cases::readback_bad_gap.shell);
  EXPECT_EQ(readFailure<Utf16Range>(cases::range_left_over.bytes), cases::range_left_over.shell);
}

}  // namespace target_context_values_test
}  // namespace VelunorCore
