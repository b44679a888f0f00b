// The bar's catalogue at its edges, read through the binding from a test
// core: the meter's level at both ends and left out, one visible entry per
// case in the same order, and a document without cases.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelunorCore/generated/screen_catalogue_objects.hpp"
#include "run_awaitable.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens::catalogue {
namespace {

std::vector<std::uint8_t> document(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(ScreenCore, TheBarsLevelsAtTheirEndsAndOneVisibleEntryPerCase) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto bars = document(R"({"format": "velunor.bar-states.v1", "cases": [
      {"id": "silent", "level": 0, "steps": [{"start": {}}, {"listen": null}]},
      {"id": "loud", "level": 100, "steps": [{"start": {}}, {"listen": null}]},
      {"id": "unmetered", "steps": []}]})");
  const auto catalogue = core->testingScreenCatalogue(ScreenName::bar, bars);
  ASSERT_TRUE(catalogue);
  const auto* bar = std::get_if<ScreenCatalogue::bar>(&catalogue->value);
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> ids;
  std::vector<std::uint32_t> levels;
  for (const auto& entry : bar->entries) {
    ids.push_back(entry.id);
    levels.push_back(entry.levelPercent);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"silent", "loud", "unmetered"}));
  EXPECT_EQ(levels, (std::vector<std::uint32_t>{0, 100, 0}));

  const auto visible = core->testingScreenVisibleCatalogue(ScreenName::bar, bars);
  ASSERT_TRUE(visible);
  std::vector<std::string> visibleIds;
  for (const auto& entry : *visible) visibleIds.push_back(entry.id);
  EXPECT_EQ(visibleIds, ids);

  // No cases: the bar's catalogue, empty, and no visible entry.
  const auto none = document(R"({"format": "velunor.bar-states.v1", "cases": []})");
  const auto empty = core->testingScreenCatalogue(ScreenName::bar, none);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (ScreenCatalogue{ScreenCatalogue::bar{}}));
  const auto emptyVisible = core->testingScreenVisibleCatalogue(ScreenName::bar, none);
  ASSERT_TRUE(emptyVisible);
  EXPECT_TRUE(emptyVisible->empty());
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::catalogue
