// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records: the families' shared cases as the
// core makes, writes and reads them (the shell checks the same list), and
// the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/home_keyboard_navigation_cases.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_converters.hpp"
#include "velunor/ffi/generated/navigation_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/home_and_account_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/keyboard_screen_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/navigation_core.hpp"

namespace velunor::ffi::home_keyboard_navigation_values {
namespace {

using namespace features::generated;
using testing::expect_cases;
using testing::lift_failure;

namespace cases = value_cases::home_keyboard_navigation;

TEST(HomeKeyboardNavigationValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

TEST(HomeAndAccountValues, ReadsThatFail) {
  for (const auto& row : cases::account_intent_reads) EXPECT_EQ(lift_failure<AccountIntent>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<HomeIntent>({0, 0, 0, 7}), "Invalid HomeIntent enum value: 7");
  EXPECT_EQ(lift_failure<ChromeInputs>({2}), "unexpected tag byte for Option");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 1, 2}), "unexpected byte for Boolean");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
            "junk data left in buffer after lifting (count: 1)");
}

TEST(KeyboardScreenValues, ReadsThatFail) {
  for (const auto& row : cases::press_reads) EXPECT_EQ(lift_failure<KeyboardPress>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<KeyboardLocalValues>(cases::local_values_left_over.bytes), cases::local_values_left_over.core);
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<KeyboardLocalValues>({2, 0, 0, 0, 3, 0}), "unexpected byte for Boolean"},
      {lift_failure<KeyboardFacts>({1, 1}), "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(NavigationValues, ReadsThatFail) {
  EXPECT_EQ(lift_failure<PaneLayout>({0, 0, 0, 2, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8");
  EXPECT_EQ(lift_failure<PaneEvent>({0, 0, 0, 1, 1, 0, 0, 0, 7}), "Invalid MainPane enum value: 7");
  EXPECT_EQ(lift_failure<PaneEvent>({0, 0, 0, 7}), "Invalid PaneEvent enum value: 7");
  EXPECT_EQ(lift_failure<ScratchIntent>(cases::scratch_bad_intent.bytes), cases::scratch_bad_intent.core);
}

}  // namespace
}  // namespace velunor::ffi::home_keyboard_navigation_values
