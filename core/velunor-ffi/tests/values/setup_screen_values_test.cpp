// The setup window's pages, intents and port values: the family's shared
// cases as the core makes, writes and reads them (the shell checks the same
// list), and the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/setup_screen_cases.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/setup_screen_core.hpp"

namespace velunor::ffi::setup_screen_values {
namespace {

using namespace features::generated;
using testing::expect_cases;
using testing::lift_failure;

namespace cases = value_cases::setup_screen;

TEST(SetupScreenValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

TEST(SetupScreenValues, ReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(lift_failure<SetupScreenIntent>(row.bytes), row.core);
  for (const auto& row : cases::signal_reads) EXPECT_EQ(lift_failure<SetupSignal>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<SetupLocalChange>(cases::local_change_bad_first_dictation.bytes),
            cases::local_change_bad_first_dictation.core);
  EXPECT_EQ(lift_failure<ThisDevice>(cases::this_device_bad_option.bytes), cases::this_device_bad_option.core);
}

}  // namespace
}  // namespace velunor::ffi::setup_screen_values
