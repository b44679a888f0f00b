#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Views/Render/menu_view.hpp"
#include "page_writer.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

class MenuPageTest : public ::testing::Test, protected Testing::ViewsFixture {};

// An open menu with every kind of entry and an open submenu, drawn through
// the view layer onto a page that the strict parse checks: each entry's
// identifier, title, subtitle and key equivalent reach it verbatim.
TEST_F(MenuPageTest, AnOpenMenuWithASubmenuDrawsEveryKindOfEntry) {
  const DrawnSymbols symbols;
  Simulated::TrayServer bar;
  const auto item = bar.statusItem(StatusItemLength::square);
  item->button()->image = Image::systemSymbol(symbols, "mic", "Velunor");
  item->button()->accessibilityLabel = "Velunor";
  item->menu = std::make_shared<Menu>();
  auto& menu = *item->menu;
  auto status = std::make_shared<MenuItem>("Ready", nullptr, "");
  status->identifier = "menu.status";
  status->subtitle = "Hold fn to dictate";
  status->image = Image::systemSymbol(symbols, "circle.fill", std::nullopt)
                      ->withSymbolConfiguration({8, SymbolWeight::regular, {Colour(SystemColour::green)}});
  menu.addItem(status);
  auto header = MenuItem::sectionHeader("Dictation <&>");
  header->identifier = "menu.header";
  menu.addItem(header);
  auto settings = std::make_shared<MenuItem>(
      "Settings…", [](MenuItem&) {}, ",");
  settings->identifier = "menu.settings";
  settings->state = ControlState::on;
  settings->image = Image::systemSymbol(symbols, "gearshape", std::nullopt);
  menu.addItem(settings);
  menu.addItem(MenuItem::separator());
  auto tone = std::make_shared<MenuItem>("Default tone", nullptr, "");
  tone->identifier = "menu.tone";
  tone->submenu = std::make_shared<Menu>("Default tone");
  auto formal = std::make_shared<MenuItem>(
      "Formal", [](MenuItem&) {}, "");
  formal->identifier = "menu.tone.formal";
  formal->image = Image::blank(15, 13);
  tone->submenu->addItem(formal);
  menu.addItem(tone);

  ASSERT_TRUE(bar.open(*item));
  ASSERT_TRUE(bar.openSubmenu("menu.tone"));
  open([&] { return openMenuView(*item, bar.openMenus(), bar.appearance()); });
  PageOptions options;
  options.contentSize = {640, 320};
  options.symbols = &symbols;
  const std::vector<std::string> ids{"menu.status", "menu.header", "menu.settings", "menu.tone", "menu.tone.formal"};
  const auto written =
      Testing::writePage(*window_, "open-menu", options, ids,
                         {"Ready", "Hold fn to dictate", "Dictation <&>", "Settings…", "\u2318,", "Formal"});
  EXPECT_EQ(Testing::parsePage(written), 0) << written;
}

}  // namespace
}  // namespace VelunorPlatform::Views
