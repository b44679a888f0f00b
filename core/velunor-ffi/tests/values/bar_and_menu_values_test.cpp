// The dictation bar's and the menu bar's values: the family's shared cases
// as the core makes, writes and reads them (the shell checks the same list),
// and the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/bar_and_menu_cases.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/bar_and_menu_core.hpp"

namespace velunor::ffi::bar_and_menu_values {
namespace {

using namespace features::generated;
using testing::bytes;
using testing::empty;
using testing::expect_cases;
using testing::lift;
using testing::lift_failure;

namespace cases = value_cases::bar_and_menu;

TEST(BarAndMenuValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

TEST(BarValues, ReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(lift_failure<BarIntent>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<BarSound>(cases::sound_left_over.bytes), cases::sound_left_over.core);
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<BarClipboardReport>({1, 0, 1, 0, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<BarLocalValues>({1, 0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(MenuBarValues, ReadsThatFail) {
  EXPECT_EQ(lift_failure<MenuItem>(cases::item_bad_kind.bytes), cases::item_bad_kind.core);
  EXPECT_EQ(lift_failure<MenuBarStatus>({0, 0, 0, 14}), "Invalid MenuBarStatus enum value: 14");
  EXPECT_EQ(lift_failure<MenuIntent>({0, 0, 0, 13, 0, 0, 0, 9}), "Invalid SelectableWritingTone enum value: 9");
  // A failure deep in the tree fails the whole state; the items read so far
  // are released.
  EXPECT_EQ(lift_failure<MenuBarState>(bytes({{0, 0, 0, 1},
                                              {0, 0, 0, 1},
                                              empty,
                                              {0, 0, 0, 2},
                                              cases::item("a", 3, empty),
                                              cases::item("b", 5, bytes({{0, 0, 0, 1}, cases::item("c", 6, empty)}))})),
            "Invalid MenuItemKind enum value: 6");
  // 63 levels under the top item read; one more is past the bound.
  EXPECT_TRUE(lift<MenuItem>(cases::item("top", 5, cases::nested_items(63))));
  EXPECT_EQ(lift_failure<MenuItem>(cases::item("top", 5, cases::nested_items(64))),
            "value nested deeper than 64 levels");
}

}  // namespace
}  // namespace velunor::ffi::bar_and_menu_values
