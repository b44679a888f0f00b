// The dictation bar's and the menu bar's values: the family's shared cases
// as the shell makes, writes and reads them (the core checks the same list),
// and the reads the shell refuses in its own words.

#include <gtest/gtest.h>

#include "VelunorCore/generated/bar_and_menu_converters.hpp"
#include "VelunorCore/testing/generated/bar_and_menu_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/bar_and_menu_cases.hpp"

namespace VelunorCore::barAndMenuValues {
namespace {

using testing::expectCases;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::bar_and_menu;

TEST(BarAndMenuValues, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

TEST(BarAndMenuValues, ReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(readFailure<BarIntent>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<BarSound>(cases::sound_left_over.bytes), cases::sound_left_over.shell);
  EXPECT_EQ(readFailure<MenuItem>(cases::item_bad_kind.bytes), cases::item_bad_kind.shell);
}

TEST(MenuBarValues, ATreePastTheBoundFails) {
  EXPECT_EQ(readFailure<MenuItem>(cases::item("top", 5, cases::nested_items(64))),
            "Reading the requested value would read past the end of the buffer");
}

}  // namespace
}  // namespace VelunorCore::barAndMenuValues
