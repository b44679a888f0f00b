#pragma once

#include <cstdint>
#include <expected>
#include <iterator>
#include <functional>
#include <optional>
#include <variant>

#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Record/paste_vocabulary.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"

namespace VelunorAgent {

// What a lookup of the paste route in a target found.
template <typename Item>
struct PasteMenuLookup {
  struct found {
    Item item;
  };
  // The one route there, but disabled.
  struct disabledCandidate {
    Item item;
  };
  struct none {};
  struct several {};
  struct unreadable {};
  struct commandDisabled {};
  std::variant<found, disabledCandidate, none, several, unreadable, commandDisabled> value;
};

// The diagnostic a lookup stands for, with the keystroke's availability
// when it was asked.
template <typename Item>
PasteLookupDiagnostic pasteLookupDiagnostic(const PasteMenuLookup<Item>& lookup,
                                            std::optional<KeyboardPasteAvailability> keyboard) {
  using Menu = PasteLookupDiagnostic::Menu;
  using Lookup = PasteMenuLookup<Item>;
  static constexpr Menu menus[] = {Menu::found,   Menu::commandDisabled, Menu::none,
                                   Menu::several, Menu::unreadable,      Menu::commandDisabled};
  static_assert(std::variant_size_v<decltype(Lookup::value)> == std::size(menus));
  return {menus[lookup.value.index()], keyboard};
}

// Finds and presses the paste route of a target. Main thread.
template <typename Item>
class PasteMenu {
 public:
  using Route = Item;
  using Lookup = PasteMenuLookup<Item>;
  using OnLookup = std::function<void(const PasteLookupDiagnostic&)>;

  virtual ~PasteMenu() = default;
  virtual Lookup find(const ClearedTarget& in) = 0;
  virtual Lookup find(const ClearedTarget& in, const OnLookup& onLookup) {
    auto lookup = find(in);
    if (onLookup) onLookup(pasteLookupDiagnostic(lookup, std::nullopt));
    return lookup;
  }
  virtual PasteTransportKind transportKind(const Item&) const { return PasteTransportKind::menu; }
  // None when the route's state cannot be read.
  virtual std::optional<bool> enabled(const Item& item) = 0;
  virtual std::optional<Item> alternative(const Item& to, const ClearedTarget& in) = 0;
  virtual bool modifiersHeld() { return false; }
  // Whether the desktop refused Velunor the keystroke that a lookup found
  // no other route than, or has lost what lends it (its portal ended).
  virtual bool keystrokeRefused() { return false; }
  // The process that must have seen what the pasteboard offers before the
  // route is pressed: one that enables its paste only once text is on
  // offer would otherwise take the press for nothing.
  virtual std::optional<std::int32_t> looksBeforePaste(const Item&) const { return std::nullopt; }
  virtual std::expected<void, ElementWriteFailure> press(Item item, const VerifiedAnchor& at,
                                                         MutationPermit permit) = 0;
};

}  // namespace VelunorAgent
