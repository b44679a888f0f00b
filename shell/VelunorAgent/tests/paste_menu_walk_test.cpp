#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "VelunorAgent/Execution/Paste/paste_menu_walk.hpp"

namespace VelunorAgent {
namespace {

// A menu bar of numbered elements: 0 is the bar, each bar item holds its
// menus, each menu its items, and each item its facts.
struct MenuTree {
  std::map<int, std::vector<int>> children;
  std::map<int, MenuItemFacts> facts;
  std::set<int> unreadable;

  PasteMenuLookup<int> walk() const {
    return walkPasteMenus<int>(
        0,
        [this](const int& element, std::size_t bound) -> MenuChildren<int> {
          if (unreadable.contains(element)) return {MenuChildren<int>::unreadable{}};
          const auto found = children.find(element);
          if (found == children.end()) return {std::vector<int>{}};
          if (found->second.size() > bound) return {MenuChildren<int>::tooMany{}};
          return {found->second};
        },
        [this](const int& element) -> std::optional<MenuItemFacts> {
          if (unreadable.contains(element)) return std::nullopt;
          const auto found = facts.find(element);
          return found == facts.end() ? MenuItemFacts{} : found->second;
        });
  }
};

const MenuItemFacts paste{"V", 0, true};
const MenuItemFacts pasteDisabled{"V", 0, false};

// A bar of an Edit menu (bar item 1, menu 10) with the given items, numbered
// from 100, and a second menu (bar item 2, menu 20) with `others` plain items.
MenuTree editMenu(std::vector<MenuItemFacts> items, std::size_t others = 3) {
  MenuTree tree;
  tree.children[0] = {1, 2};
  tree.children[1] = {10};
  tree.children[2] = {20};
  for (std::size_t index = 0; index < items.size(); ++index) {
    tree.children[10].push_back(100 + static_cast<int>(index));
    tree.facts[100 + static_cast<int>(index)] = items[index];
  }
  for (std::size_t index = 0; index < others; ++index) {
    tree.children[20].push_back(1000 + static_cast<int>(index));
    tree.facts[1000 + static_cast<int>(index)] = {"C", 0, true};
  }
  return tree;
}

enum class Kind { found, disabledCandidate, none, several, unreadable, commandDisabled };
Kind kindOf(const PasteMenuLookup<int>& lookup) { return static_cast<Kind>(lookup.value.index()); }

TEST(PasteMenuWalk, ChoosesTheOnePasteCommandWithinTheBounds) {
  const struct {
    const char* what;
    MenuTree tree;
    Kind kind;
    std::optional<int> item;
  } rows[] = {
      {"one enabled item", editMenu({{"C", 0, true}, paste}), Kind::found, 101},
      {"lower case, enabled unread", editMenu({{"v", 0, std::nullopt}}), Kind::found, 100},
      {"Command-Shift-V is no paste command", editMenu({{"V", 1, true}}), Kind::none, std::nullopt},
      {"no modifiers read", editMenu({{"V", std::nullopt, true}}), Kind::none, std::nullopt},
      {"two enabled items", editMenu({paste, paste}), Kind::several, std::nullopt},
      {"an enabled item beside a disabled one", editMenu({pasteDisabled, paste}), Kind::found, 101},
      {"one disabled item, every menu read", editMenu({pasteDisabled}), Kind::disabledCandidate, 100},
      {"one disabled item beside a 97-item menu", editMenu({pasteDisabled}, 97), Kind::commandDisabled, std::nullopt},
      {"exactly 96 items are read", editMenu({pasteDisabled}, 96), Kind::disabledCandidate, 100},
      {"two disabled items", editMenu({pasteDisabled, pasteDisabled}), Kind::commandDisabled, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto lookup = row.tree.walk();
    EXPECT_EQ(kindOf(lookup), row.kind);
    if (const auto* found = std::get_if<PasteMenuLookup<int>::found>(&lookup.value)) {
      EXPECT_EQ(found->item, row.item);
    }
    if (const auto* disabled = std::get_if<PasteMenuLookup<int>::disabledCandidate>(&lookup.value)) {
      EXPECT_EQ(disabled->item, row.item);
    }
  }
}

TEST(PasteMenuWalk, SkippedAndUnreadableParts) {
  auto wideBar = editMenu({paste});
  for (int extra = 3; extra <= 25; ++extra) wideBar.children[0].push_back(extra);
  auto barWithTwoMenus = editMenu({pasteDisabled});
  barWithTwoMenus.children[2] = {20, 21};
  auto failsAfterDisabled = editMenu({pasteDisabled});
  failsAfterDisabled.unreadable.insert(20);
  auto failsFirst = editMenu({pasteDisabled});
  failsFirst.unreadable.insert(10);
  auto factsFailAfterDisabled = editMenu({pasteDisabled, paste});
  factsFailAfterDisabled.unreadable.insert(101);
  auto unreadableBarItem = editMenu({paste});
  unreadableBarItem.unreadable.insert(2);
  auto unreadableBar = editMenu({paste});
  unreadableBar.unreadable.insert(0);
  const struct {
    const char* what;
    const MenuTree& tree;
    Kind kind;
  } rows[] = {
      {"25 bar items", wideBar, Kind::unreadable},
      {"a bar item with two menus is skipped", barWithTwoMenus, Kind::commandDisabled},
      {"a menu fails after a disabled item", failsAfterDisabled, Kind::commandDisabled},
      {"the first menu fails", failsFirst, Kind::unreadable},
      {"an item's facts fail after a disabled one", factsFailAfterDisabled, Kind::commandDisabled},
      {"a bar item fails after an enabled item", unreadableBarItem, Kind::unreadable},
      {"the bar fails", unreadableBar, Kind::unreadable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(kindOf(row.tree.walk()), row.kind);
  }
}

}  // namespace
}  // namespace VelunorAgent
