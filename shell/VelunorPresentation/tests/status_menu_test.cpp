// The status item and its menu over the simulated tray: the menu as a
// drawing of the core's menu, the icons, and the road of a chosen entry.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/colour_tokens.hpp"
#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"
#include "menu_fixture.hpp"

namespace VelunorPresentation::status_menu_test {
namespace {

namespace Platform = VelunorPlatform;
using VelunorCore::MenuItem;
using VelunorCore::MenuItemKind;
using VelunorCore::MenuSymbol;
using Intent = VelunorCore::MenuIntent;

MenuItem row(std::string id, MenuItemKind kind, std::string title = "Title") {
  MenuItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.title = std::move(title);
  item.enabled = true;
  return item;
}
MenuItem action(std::string id, std::optional<Intent> intent, std::optional<MenuSymbol> symbol = std::nullopt) {
  auto item = row(std::move(id), MenuItemKind::action);
  item.intent = std::move(intent);
  item.symbol = symbol;
  return item;
}
VelunorCore::MenuBarState menu(std::vector<MenuItem> items,
                               VelunorCore::MenuBarIcon icon = VelunorCore::MenuBarIcon::idle,
                               std::string label = "Velunor is ready") {
  return {VelunorCore::MenuBarStatus{VelunorCore::MenuBarStatus::listening{}}, icon, std::move(label),
          std::move(items)};
}

class StatusMenuTest : public ::testing::Test, protected Testing::MenuFixture {
 protected:
  VelunorStatusItem& start() {
    item_ = std::make_unique<VelunorStatusItem>(bar_, symbols_, make());
    return *item_;
  }
  Platform::Menu& shown() { return *item_->menu()->menu(); }
  std::shared_ptr<Platform::MenuItem> at(std::string_view id) { return shown().item(id); }

  Platform::Simulated::TrayServer bar_;
  Platform::DrawnSymbols symbols_;
  std::unique_ptr<VelunorStatusItem> item_;
};

// The item is a square one whose menu is the status menu's, and the first
// menu drawn is the model's.
TEST_F(StatusMenuTest, TheItemShowsTheModelsMenu) {
  auto& item = start();
  EXPECT_EQ(item.item()->length(), Platform::StatusItemLength::square);
  EXPECT_EQ(item.item()->menu, item.menu()->menu());
  EXPECT_FALSE(shown().autoenablesItems);
  ASSERT_EQ(shown().numberOfItems(), model_->state().items.size());
  EXPECT_EQ(*shown().items().front()->identifier, "menu.status");
  EXPECT_EQ(item.item()->button()->accessibilityLabel, model_->state().label);
  item_.reset();
  EXPECT_TRUE(bar_.items().empty());
}

TEST_F(StatusMenuTest, AnEmptyStateEmptiesTheMenuButStillDrawsTheButton) {
  start();
  item_->menu()->show(menu({}, VelunorCore::MenuBarIcon::off, "Velunor can't dictate"));
  EXPECT_EQ(shown().numberOfItems(), 0U);
  const auto* button = item_->item()->button();
  EXPECT_EQ(button->accessibilityLabel, "Velunor can't dictate");
  EXPECT_EQ(button->image->symbolName, "mic.slash");
}

// Top-level actions without a symbol get the spacer only when some
// top-level entry has a symbol; status, header and submenu entries never
// do, and a submenu decides for its own entries.
TEST_F(StatusMenuTest, SpacersAlignActionsBesideSymbols) {
  start();
  auto submenu = row("sub", MenuItemKind::submenu);
  submenu.children = {action("sub.plain", Intent{Intent::about{}})};
  auto withSymbols = menu({row("status", MenuItemKind::status), row("header", MenuItemKind::header),
                           action("plain", Intent{Intent::about{}}),
                           action("symbol", Intent{Intent::quit{}}, MenuSymbol::quit), submenu});
  item_->menu()->show(withSymbols);
  EXPECT_EQ(at("plain")->image, StatusMenu::spacer());
  EXPECT_EQ(at("plain")->image->width, 15);
  EXPECT_EQ(at("plain")->image->height, 13);
  EXPECT_EQ(at("symbol")->image->symbolName, "power");
  EXPECT_FALSE(at("status")->image);
  EXPECT_FALSE(at("header")->image);
  EXPECT_FALSE(at("sub")->image);
  EXPECT_FALSE(at("sub")->submenu->item("sub.plain")->image) << "no child of the submenu has a symbol";

  withSymbols.items[3].symbol.reset();
  withSymbols.items[4].children.push_back(action("sub.symbol", Intent{Intent::about{}}, MenuSymbol::help));
  item_->menu()->show(withSymbols);
  EXPECT_FALSE(at("plain")->image);
  EXPECT_EQ(at("sub")->submenu->item("sub.plain")->image, StatusMenu::spacer());
  EXPECT_FALSE(at("sub")->submenu->autoenablesItems);
  EXPECT_EQ(at("sub")->submenu->title(), "Title");
}

TEST_F(StatusMenuTest, KeysChecksAndEnabledFlagsAreTheCores) {
  start();
  auto comma = action("comma", Intent{Intent::settings{}});
  comma.key = ",";
  comma.selected = true;
  auto plain = action("plain", Intent{Intent::about{}});
  auto disabled = action("disabled", Intent{Intent::about{}});
  disabled.enabled = false;
  auto status = row("status", MenuItemKind::status);
  status.selected = true;
  auto submenu = row("sub", MenuItemKind::submenu);
  submenu.selected = true;
  submenu.enabled = false;
  item_->menu()->show(menu({comma, plain, disabled, status, submenu, row("sep", MenuItemKind::separator)}));
  EXPECT_EQ(at("comma")->keyEquivalent, ",");
  EXPECT_EQ(at("comma")->keyEquivalentModifierMask, Platform::KeyModifier::command);
  EXPECT_EQ(at("comma")->state, Platform::ControlState::on);
  EXPECT_EQ(at("plain")->keyEquivalent, "");
  EXPECT_EQ(at("plain")->keyEquivalentModifierMask, 0U);
  EXPECT_EQ(at("plain")->state, Platform::ControlState::off);
  EXPECT_EQ(at("status")->state, Platform::ControlState::off);
  EXPECT_FALSE(at("status")->enabled);
  EXPECT_FALSE(at("status")->action);
  EXPECT_EQ(at("sub")->state, Platform::ControlState::off);
  EXPECT_FALSE(at("sub")->enabled);
  EXPECT_FALSE(at("disabled")->enabled);
  EXPECT_TRUE(shown().items().back()->isSeparatorItem());
  EXPECT_FALSE(shown().items().back()->identifier);
}

// Subtitles show as subtitles where the bar's menus show them; elsewhere
// (a tray's one-label rows) a status entry with a subtitle shows it as its
// title, the line that tells what to do.
TEST_F(StatusMenuTest, ASubtitleShowsAsSubtitleOrAsTitleByWhatTheBarShows) {
  const struct {
    bool barShowsSubtitles;
    std::string title;
    std::optional<std::string> subtitle;
  } rows[] = {{true, "Velunor is on", "Hold fn to talk"}, {false, "Hold fn to talk", std::nullopt}};
  for (const auto& r : rows) {
    bar_.setShowsItemSubtitles(r.barShowsSubtitles);
    start();
    auto status = row("status", MenuItemKind::status, "Velunor is on");
    status.subtitle = "Hold fn to talk";
    auto bare = row("bare", MenuItemKind::status, "Plain");
    item_->menu()->show(menu({status, bare}));
    EXPECT_EQ(at("status")->title, r.title) << r.barShowsSubtitles;
    EXPECT_EQ(at("status")->subtitle, r.subtitle);
    EXPECT_EQ(at("bare")->title, "Plain");
    EXPECT_FALSE(at("bare")->subtitle);
  }
}

TEST_F(StatusMenuTest, StatusDotsAreFilledCirclesInTheSystemColours) {
  start();
  using Dot = VelunorCore::MenuStatusDot;
  const struct {
    Dot dot;
    Platform::WindowColour colour;
  } rows[] = {{Dot::on, Platform::SystemColour::green},
              {Dot::paused, Platform::SystemColour::grey},
              {Dot::problem, Platform::SystemColour::red}};
  for (const auto& r : rows) {
    auto status = row("status", MenuItemKind::status);
    status.dot = r.dot;
    item_->menu()->show(menu({status}));
    const auto& image = at("status")->image;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->symbolName, "circle.fill");
    EXPECT_FALSE(image->isTemplate);
    EXPECT_EQ(image->configuration,
              (Platform::SymbolConfiguration{8, Platform::SymbolWeight::regular, {Platform::Colour(r.colour)}}));
  }
}

// The listening microphone keeps the tally's colour for the appearance it
// is drawn in; the others are templates the menu bar tints.
TEST_F(StatusMenuTest, TheThreeIconsCarryTheLabel) {
  using Icon = VelunorCore::MenuBarIcon;
  const struct {
    Icon icon;
    const char* symbol;
    bool isTemplate;
  } rows[] = {{Icon::idle, "mic", true}, {Icon::listening, "mic", false}, {Icon::off, "mic.slash", true}};
  for (const auto& r : rows) {
    const auto image = StatusIcon::image(r.icon, "the label", symbols_);
    EXPECT_EQ(image.symbolName, r.symbol);
    EXPECT_EQ(image.isTemplate, r.isTemplate);
    EXPECT_EQ(image.accessibilityDescription, "the label");
    ASSERT_TRUE(image.configuration);
    EXPECT_EQ(image.configuration->pointSize, 15);
    EXPECT_EQ(image.configuration->palette.empty(), r.isTemplate);
  }
  const auto& token = VelunorDesignTokens::VelunorTokens::Status::tally;
  EXPECT_EQ(StatusIcon::tally().resolved({"darkAqua"}),
            (Platform::WindowColour{token.dark.red, token.dark.green, token.dark.blue, 1}));
  EXPECT_EQ(StatusIcon::tally().resolved({"aqua"}),
            (Platform::WindowColour{token.light.red, token.light.green, token.light.blue, 1}));
  EXPECT_EQ(StatusIcon::tally().resolved({"high-contrast"}), StatusIcon::tally().resolved({"aqua"}));
  // A system without the symbol gets a blank square, which takes no
  // configuration.
  struct NoSymbols final : Platform::SystemSymbols {
    std::optional<std::string> svg(std::string_view) const override { return std::nullopt; }
  } none;
  const auto blank = StatusIcon::image(Icon::listening, "the label", none);
  EXPECT_EQ(blank.width, 18);
  EXPECT_FALSE(blank.configuration);
  EXPECT_FALSE(blank.isTemplate);
}

// Every menu is built afresh, so a chosen entry always carries the intent of
// the menu it was chosen from.
TEST_F(StatusMenuTest, EveryRebuildStartsFromScratch) {
  start();
  const auto state = menu({action("about", Intent{Intent::about{}})});
  item_->menu()->show(state);
  const auto first = at("about");
  const auto firstBox = first->representedObject;
  item_->menu()->show(state);
  EXPECT_NE(at("about"), first);
  EXPECT_NE(at("about")->representedObject, firstBox);
  EXPECT_EQ(first->menu(), nullptr);
}

// Choosing goes through the simulated bar: an entry without an intent and a
// disabled one do nothing; an offered one reaches the model.
TEST_F(StatusMenuTest, ChoosingAnEntryHandsItsIntentToTheModel) {
  start();
  ASSERT_TRUE(bar_.open(*item_->item()));
  EXPECT_TRUE(bar_.choose("menu.settings"));
  EXPECT_EQ(opened_, (std::vector<WindowDestination>{{WindowDestination::settings{}}}));

  auto noIntent = action("nothing", std::nullopt);
  auto disabled = action("disabled", Intent{Intent::about{}});
  disabled.enabled = false;
  auto stale = action("stale", Intent{Intent::openUpdate{}});
  item_->menu()->show(menu({noIntent, disabled, stale}));
  opened_.clear();
  ASSERT_TRUE(bar_.open(*item_->item()));
  // Opening rebuilt the menu from the model's state; show the test's again.
  item_->menu()->show(menu({noIntent, disabled, stale}));
  EXPECT_TRUE(bar_.choose("nothing"));
  ASSERT_TRUE(bar_.open(*item_->item()));
  item_->menu()->show(menu({noIntent, disabled, stale}));
  EXPECT_FALSE(bar_.choose("disabled"));
  // The core's menu has no such entry: menuBarAllows drops it.
  EXPECT_TRUE(bar_.choose("stale"));
  EXPECT_TRUE(opened_.empty());
}

// Opening the menu refreshes the model first, inside the opening, so the
// menu drawn is already the refreshed one; an unchanged result keeps the
// items it has.
TEST_F(StatusMenuTest, OpeningRefreshesTheModelBeforeTheMenuIsDrawn) {
  holdSettings(Testing::toneSettings());
  start();
  const auto before = at("menu.status");
  ASSERT_TRUE(bar_.open(*item_->item()));
  EXPECT_EQ(registration_->calls, (std::vector<std::string>{"refresh"}));
  EXPECT_EQ(at("menu.status"), before) << "nothing changed, nothing rebuilt";
  EXPECT_EQ(settingsScreen_->sent().size(), 1U);

  microphone_->current = VelunorCore::MicrophoneAuthorization::denied;
  front_ = VelunorAgent::ChosenApplication{"com.example.notes", "Notes"};
  const auto menu = bar_.open(*item_->item());
  ASSERT_TRUE(menu);
  EXPECT_NE(at("menu.status"), before);
  EXPECT_EQ(model_->inputs().frontApp, (VelunorCore::MenuApp{"com.example.notes", "Notes"}));
  EXPECT_TRUE(at("menu.status.action"));
  EXPECT_EQ(item_->item()->button()->image->symbolName, "mic.slash");
}

}  // namespace
}  // namespace VelunorPresentation::status_menu_test
