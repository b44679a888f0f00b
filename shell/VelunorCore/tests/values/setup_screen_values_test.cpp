// The setup window's pages, intents and port values: the family's shared
// cases as the shell makes, writes and reads them (the core checks the same
// list), and the reads the shell refuses in its own words.

#include <gtest/gtest.h>

#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "VelunorCore/testing/generated/setup_screen_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/setup_screen_cases.hpp"

namespace VelunorCore::setupScreenValues {
namespace {

using testing::expectCases;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::setup_screen;

TEST(SetupScreenValues, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

TEST(SetupScreenValues, ReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(readFailure<SetupScreenIntent>(row.bytes), row.shell);
  for (const auto& row : cases::signal_reads) EXPECT_EQ(readFailure<SetupSignal>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<SetupLocalChange>(cases::local_change_bad_first_dictation.bytes),
            cases::local_change_bad_first_dictation.shell);
  EXPECT_EQ(readFailure<ThisDevice>(cases::this_device_bad_option.bytes), cases::this_device_bad_option.shell);
}

}  // namespace
}  // namespace VelunorCore::setupScreenValues
