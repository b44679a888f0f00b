// The screen catalogue's records on the shell: what the core writes read as
// the shell's values, the catalogue error's case numbers and descriptions,
// and equality and hashing over every field.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/core_call.hpp"
#include "VelunorCore/generated/screen_catalogue_converters.hpp"
#include "catalogue_entries.h"
#include "record_hashes.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::readBack;
using testing::readFailure;
using testing::text;

const Bytes none{0, 0, 0, 0};

TEST(ScreenCatalogueValues, EveryKindWithoutEntriesCarriesItsCaseNumber) {
  const std::vector<std::pair<std::string, ScreenCatalogue>> kinds{
      {"home", {ScreenCatalogue::home{}}},
      {"account", {ScreenCatalogue::account{}}},
      {"problemReport", {ScreenCatalogue::problemReport{}}},
      {"dictionary", {ScreenCatalogue::dictionary{}}},
      {"snippets", {ScreenCatalogue::snippets{}}},
      {"settings", {ScreenCatalogue::settings{}}},
      {"setup", {ScreenCatalogue::setup{}}},
      {"bar", {ScreenCatalogue::bar{}}},
      {"templates", {ScreenCatalogue::templates{}}},
  };
  for (std::uint32_t kind = 1; kind <= kinds.size(); ++kind) {
    const auto& [name, expected] = kinds[kind - 1];
    SCOPED_TRACE(name);
    const Bytes golden = bytes({{0, 0, 0, static_cast<std::uint8_t>(kind)}, none});
    EXPECT_EQ(testing::taken(velunor_test_empty_screen_catalogue(kind)), golden);
    EXPECT_EQ(readBack<ScreenCatalogue>(golden), expected);
  }
  EXPECT_EQ(readFailure<ScreenCatalogue>(bytes({{0, 0, 0, 10}, none})), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<ScreenCatalogue>({0, 0, 0, 0}), "Raw enum value doesn't match any cases");
}

TEST(ScreenCatalogueValues, VisibleEntriesAsTheCoreWritesThem) {
  const Bytes bare = bytes({text("e"), none, none, none, none});
  EXPECT_EQ(testing::taken(velunor_test_bare_visible_entry()), bare);
  const ScreenVisibleEntry empty = readBack<ScreenVisibleEntry>(bare);
  EXPECT_EQ(empty, (ScreenVisibleEntry{"e", {}, {}, {}, {}}));

  // The empty string keeps its place: the lists are copied as they are.
  const ScreenVisibleEntry full = liftBuffer<ScreenVisibleEntry>(velunor_test_full_visible_entry());
  EXPECT_EQ(
      full,
      (ScreenVisibleEntry{
          "full", {"# General", "row Sounds | (on)"}, {"General", "", "Sounds"}, {"General"}, {"note (remark)"}}));
  EXPECT_EQ(readFailure<ScreenVisibleEntry>(bytes({text("e"), none, none, none})),
            "Reading the requested value would read past the end of the buffer");
}

TEST(ScreenCatalogueValues, VisibleEntriesCompareAndHashOverEveryField) {
  const ScreenVisibleEntry entry{"id", {"line"}, {"text"}, {"heading"}, {"note"}};
  testing::expectHashFollowsFields<ScreenVisibleEntry>(
      entry, {{"id", {"other", {"line"}, {"text"}, {"heading"}, {"note"}}},
              {"lines", {"id", {"line", "line"}, {"text"}, {"heading"}, {"note"}}},
              {"strings", {"id", {"line"}, {}, {"heading"}, {"note"}}},
              {"headings", {"id", {"line"}, {"text"}, {"text"}, {"note"}}},
              {"shell-owned", {"id", {"line"}, {"text"}, {"heading"}, {"note", ""}}},
              // The same texts moved from one list to the next are another value.
              {"moved", {"id", {}, {"line", "text"}, {"heading"}, {"note"}}}});
}

TEST(ScreenCatalogueValues, EveryCatalogueErrorArrivesAsTheShellsCase) {
  const std::vector<std::pair<CatalogueError, std::string>> cases{
      {CatalogueError::NotTesting, "VelunorCore.CatalogueError.NotTesting"},
      {CatalogueError::NoScreens, "VelunorCore.CatalogueError.NoScreens"},
      {CatalogueError::Fixture, "VelunorCore.CatalogueError.Fixture"},
  };
  for (std::uint8_t which = 1; which <= cases.size(); ++which) {
    const auto& [expected, description] = cases[which - 1];
    SCOPED_TRACE(description);
    const auto failed = coreCallWithError<CatalogueError>(
        [&](CoreCallStatus* status) { velunor_test_fail_with_catalogue_error(which, status); });
    ASSERT_FALSE(failed.has_value());
    ASSERT_NE(failed.error().typed(), nullptr) << failed.error().internal()->description();
    EXPECT_EQ(*failed.error().typed(), expected);
    EXPECT_EQ(describe(expected), description);
    EXPECT_EQ(readBack<CatalogueError>({0, 0, 0, which}), expected);
  }
  EXPECT_EQ(readFailure<CatalogueError>({0, 0, 0, 4}), "Raw enum value doesn't match any cases");
}

}  // namespace
}  // namespace VelunorCore
