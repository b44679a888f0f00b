#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Paste/paste_menu.hpp"

namespace VelunorAgent {

// What is read of one menu item.
struct MenuItemFacts {
  // The key-equivalent character.
  std::optional<std::string> commandCharacter;
  // The menu item's modifier mask, where 0 means Command alone.
  std::optional<std::int32_t> commandModifiers;
  std::optional<bool> enabled;
  friend bool operator==(const MenuItemFacts&, const MenuItemFacts&) = default;
};

// Command-V, and nothing with further modifiers.
bool isPasteCommand(const MenuItemFacts& facts) noexcept;

// An element's children listed under a bound.
template <typename Element>
struct MenuChildren {
  struct tooMany {};
  struct unreadable {};
  std::variant<std::vector<Element>, tooMany, unreadable> value;
};

// How long any one message to an element of the target may wait: the walk
// reads from an application that may have stopped answering.
inline constexpr float pasteMenuMessageTimeout = 0.25f;

// The bounds of a walk: every menu-bar item holds one menu, and a bar or a
// menu beyond its bound is not read at all.
inline constexpr std::size_t pasteMenuBarItems = 24;
inline constexpr std::size_t pasteMenusPerBarItem = 1;
inline constexpr std::size_t pasteMenuItems = 96;

// Looks for the paste command in the menus directly under a menu bar; the
// reads are passed in, the facts read answering none when it failed.
template <typename Element>
PasteMenuLookup<Element> walkPasteMenus(
    const Element& bar, const std::function<MenuChildren<Element>(const Element&, std::size_t bound)>& children,
    const std::function<std::optional<MenuItemFacts>(const Element&)>& facts) {
  using Lookup = PasteMenuLookup<Element>;
  using Children = MenuChildren<Element>;
  std::vector<Element> usable;
  std::vector<Element> disabled;
  // A failure half-way still tells of a disabled paste command seen before.
  const auto partialFailure = [&] {
    return disabled.empty() ? Lookup{typename Lookup::unreadable{}} : Lookup{typename Lookup::commandDisabled{}};
  };
  const auto barItems = children(bar, pasteMenuBarItems);
  const auto* listed = std::get_if<std::vector<Element>>(&barItems.value);
  if (listed == nullptr) return {typename Lookup::unreadable{}};
  bool complete = true;
  for (const auto& barItem : *listed) {
    const auto menus = children(barItem, pasteMenusPerBarItem);
    if (std::holds_alternative<typename Children::tooMany>(menus.value)) {
      complete = false;
      continue;
    }
    if (std::holds_alternative<typename Children::unreadable>(menus.value)) return partialFailure();
    for (const auto& menu : std::get<std::vector<Element>>(menus.value)) {
      const auto items = children(menu, pasteMenuItems);
      if (std::holds_alternative<typename Children::tooMany>(items.value)) {
        complete = false;
        continue;
      }
      if (std::holds_alternative<typename Children::unreadable>(items.value)) return partialFailure();
      for (const auto& item : std::get<std::vector<Element>>(items.value)) {
        const auto read = facts(item);
        if (!read) return partialFailure();
        if (!isPasteCommand(*read)) continue;
        (read->enabled == false ? disabled : usable).push_back(item);
      }
    }
  }
  if (usable.size() == 1) return {typename Lookup::found{usable.front()}};
  if (usable.size() > 1) return {typename Lookup::several{}};
  if (disabled.empty()) return {typename Lookup::none{}};
  // A lone disabled item is the route only when no menu was skipped: a
  // skipped one may hold the enabled command.
  if (disabled.size() == 1 && complete) return {typename Lookup::disabledCandidate{disabled.front()}};
  return {typename Lookup::commandDisabled{}};
}

}  // namespace VelunorAgent
