#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/StatusItem/image.hpp"
#include "VelunorPlatform/StatusItem/menu.hpp"

namespace VelunorPlatform::Simulated {
namespace {

// A delegate that, like a menu's owner, rebuilds the menu when told it is
// about to open, and keeps what it was told and what its items did.
struct Rebuilding : MenuDelegate {
  void menuNeedsUpdate(Menu& menu) override {
    told.push_back(menu.title());
    if (!rebuild) return;
    menu.removeAllItems();
    auto fresh = std::make_shared<MenuItem>(
        "Fresh", [this](MenuItem& sender) { chosen.push_back(*sender.identifier); }, "");
    fresh->identifier = "fresh";
    menu.addItem(fresh);
  }
  bool rebuild = false;
  std::vector<std::string> told;
  std::vector<std::string> chosen;
};

std::shared_ptr<MenuItem> entry(std::string id, std::vector<std::string>& chosen, bool enabled = true) {
  auto item = std::make_shared<MenuItem>(
      id, [&chosen](MenuItem& sender) { chosen.push_back(*sender.identifier); }, "");
  item->identifier = std::move(id);
  item->enabled = enabled;
  return item;
}

class TrayTest : public ::testing::Test {
 protected:
  std::shared_ptr<StatusItem> itemWithMenu() {
    auto item = bar_.statusItem(StatusItemLength::square);
    item->menu = std::make_shared<Menu>("top");
    item->menu->delegate = delegate_;
    return item;
  }

  TrayServer bar_;
  std::shared_ptr<Rebuilding> delegate_ = std::make_shared<Rebuilding>();
  std::vector<std::string> chosen_;
};

// Which entries a click can choose follows the menu's auto-enabling: on, an
// entry is enabled exactly when it has an action; off, exactly when its own
// flag says so.
TEST_F(TrayTest, ChoosingFollowsTheMenusEnablingRule) {
  struct Case {
    bool autoenables;
    bool enabled;
    bool hasAction;
    bool chosen;
  };
  const std::array cases{Case{true, false, true, true}, Case{true, true, false, false}, Case{false, false, true, false},
                         Case{false, true, true, true}, Case{false, true, false, false}};
  for (const auto& c : cases) {
    const auto item = itemWithMenu();
    item->menu->autoenablesItems = c.autoenables;
    auto made = entry("entry", chosen_, c.enabled);
    if (!c.hasAction) made->action = nullptr;
    item->menu->addItem(made);
    chosen_.clear();
    ASSERT_TRUE(bar_.open(*item));
    EXPECT_EQ(bar_.choose("entry"), c.chosen) << c.autoenables << c.enabled << c.hasAction;
    EXPECT_EQ(chosen_.size(), c.chosen ? 1U : 0U);
    // A refused choice leaves the menu open; a taken one closes it.
    EXPECT_EQ(bar_.openMenus().empty(), c.chosen);
  }
}

// The delegate hears of the opening before the menu is read, so entries it
// puts in then are the ones shown and chosen.
TEST_F(TrayTest, OpeningTellsTheDelegateBeforeTheEntriesAreRead) {
  const auto item = itemWithMenu();
  item->menu->addItem(entry("stale", chosen_));
  delegate_->rebuild = true;
  const auto shown = bar_.open(*item);
  ASSERT_TRUE(shown);
  EXPECT_EQ(delegate_->told, (std::vector<std::string>{"top"}));
  EXPECT_EQ(bar_.openItem(), item);
  EXPECT_FALSE(bar_.choose("stale"));
  EXPECT_TRUE(bar_.choose("fresh"));
  EXPECT_EQ(delegate_->chosen, (std::vector<std::string>{"fresh"}));
  EXPECT_EQ(bar_.openItem(), nullptr);
}

TEST_F(TrayTest, SubmenusOpenFromEnabledEntriesAndChooseTheirOwnEntries) {
  const auto item = itemWithMenu();
  item->menu->autoenablesItems = false;
  auto parent = std::make_shared<MenuItem>("Tone", nullptr, "");
  parent->identifier = "tone";
  parent->submenu = std::make_shared<Menu>("Tone");
  parent->submenu->autoenablesItems = false;
  parent->submenu->delegate = delegate_;
  parent->submenu->addItem(entry("tone.formal", chosen_));
  item->menu->addItem(parent);
  auto closed = std::make_shared<MenuItem>("Closed", nullptr, "");
  closed->identifier = "closed";
  closed->enabled = false;
  closed->submenu = std::make_shared<Menu>("Closed");
  item->menu->addItem(closed);

  ASSERT_TRUE(bar_.open(*item));
  EXPECT_EQ(bar_.openSubmenu("closed"), nullptr);
  EXPECT_FALSE(bar_.choose("tone"));
  ASSERT_TRUE(bar_.openSubmenu("tone"));
  EXPECT_EQ(bar_.openMenus().size(), 2U);
  EXPECT_EQ(delegate_->told, (std::vector<std::string>{"top", "Tone"}));
  EXPECT_TRUE(bar_.choose("tone.formal"));
  EXPECT_EQ(chosen_, (std::vector<std::string>{"tone.formal"}));
  EXPECT_TRUE(bar_.openMenus().empty());
}

TEST_F(TrayTest, AnItemWithoutAMenuOpensNothingAndRemovedItemsLeaveTheBar) {
  const auto plain = bar_.statusItem(StatusItemLength::variable);
  EXPECT_EQ(bar_.open(*plain), nullptr);
  EXPECT_EQ(bar_.openings(), 0U);
  const auto item = itemWithMenu();
  ASSERT_TRUE(bar_.open(*item));
  bar_.removeStatusItem(item);
  EXPECT_TRUE(bar_.openMenus().empty());
  EXPECT_EQ(bar_.items(), (std::vector<std::shared_ptr<StatusItem>>{plain}));
}

// An entry moved to another menu leaves the first; emptying a menu frees
// its entries of it.
TEST(Menu, AnEntryBelongsToOneMenuAtATime) {
  Menu first("first");
  Menu second("second");
  auto item = std::make_shared<MenuItem>("Entry", nullptr, "");
  first.addItem(item);
  second.addItem(item);
  EXPECT_EQ(first.numberOfItems(), 0U);
  EXPECT_EQ(item->menu(), &second);
  second.removeAllItems();
  EXPECT_EQ(item->menu(), nullptr);
  EXPECT_FALSE(second.isEnabled(*MenuItem::separator()));
  EXPECT_FALSE(second.isEnabled(*MenuItem::sectionHeader("Header")));
}

// Buttons are drawn in the bar's appearance, light until the test sets
// another, and a dynamic colour resolves for whichever they are drawn in.
TEST_F(TrayTest, ButtonsFollowTheAppearanceAndDynamicColoursResolveForIt) {
  const auto before = bar_.statusItem(StatusItemLength::square);
  EXPECT_EQ(before->button()->effectiveAppearance().name, "aqua");
  const auto tally = Colour::dynamic([](const Appearance& appearance) {
    static constexpr std::array<std::string_view, 2> names{"aqua", "darkAqua"};
    return appearance.bestMatch(names) == "darkAqua" ? WindowColour{1, 1, 1, 1} : WindowColour{0, 0, 0, 1};
  });
  EXPECT_EQ(tally.resolved(before->button()->effectiveAppearance()), (WindowColour{0, 0, 0, 1}));
  bar_.setAppearance({"vibrantDark"});
  const auto after = bar_.statusItem(StatusItemLength::square);
  for (const auto& item : {before, after}) {
    EXPECT_EQ(tally.resolved(item->button()->effectiveAppearance()), (WindowColour{1, 1, 1, 1}));
  }
  EXPECT_EQ(tally, tally);
  EXPECT_FALSE(tally == Colour::dynamic([](const Appearance&) { return WindowColour{}; }));
  EXPECT_EQ(Colour(SystemColour::red), Colour(SystemColour::red));
}

TEST(Image, SymbolsExistOnlyWhenTheSystemHasThemAndOnlySymbolsTakeAConfiguration) {
  const DrawnSymbols symbols;
  const auto mic = Image::systemSymbol(symbols, "mic", "Velunor");
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->accessibilityDescription, "Velunor");
  EXPECT_FALSE(Image::systemSymbol(symbols, "no.such.symbol", std::nullopt));
  const SymbolConfiguration large{15, SymbolWeight::regular, {Colour(SystemColour::green)}};
  EXPECT_EQ(mic->withSymbolConfiguration(large)->configuration, large);
  EXPECT_FALSE(Image::blank(18, 18).withSymbolConfiguration(large));
}

}  // namespace
}  // namespace VelunorPlatform::Simulated
