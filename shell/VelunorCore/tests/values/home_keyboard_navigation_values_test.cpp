// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records: the families' shared cases as the
// shell makes, writes and reads them (the core checks the same list), and
// the reads the shell refuses in its own words.

#include <gtest/gtest.h>

#include "VelunorCore/generated/home_and_account_converters.hpp"
#include "VelunorCore/generated/keyboard_screen_converters.hpp"
#include "VelunorCore/generated/navigation_converters.hpp"
#include "VelunorCore/testing/generated/home_and_account_cases.hpp"
#include "VelunorCore/testing/generated/keyboard_screen_cases.hpp"
#include "VelunorCore/testing/generated/navigation_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/home_keyboard_navigation_cases.hpp"

namespace VelunorCore::homeKeyboardNavigationValues {
namespace {

using testing::expectCases;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::home_keyboard_navigation;

TEST(HomeKeyboardNavigationValues, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

TEST(HomeKeyboardNavigationValues, ReadsThatFail) {
  for (const auto& row : cases::account_intent_reads) EXPECT_EQ(readFailure<AccountIntent>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<KeyboardFrameName>({0, 0, 0, 6}), velunor::ffi::value_cases::refusal::shell_bad_case);
  for (const auto& row : cases::press_reads) EXPECT_EQ(readFailure<KeyboardPress>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<KeyboardLocalValues>(cases::local_values_left_over.bytes), cases::local_values_left_over.shell);
  EXPECT_EQ(readFailure<ScratchIntent>(cases::scratch_bad_intent.bytes), cases::scratch_bad_intent.shell);
}

}  // namespace
}  // namespace VelunorCore::homeKeyboardNavigationValues
