#pragma once

#include <expected>
#include <optional>

#include "VelunorAgent/Execution/paste_menu.hpp"
#include "VelunorAgent/Execution/paste_menu_walk.hpp"
#include "VelunorPlatform/Accessibility/accessibility.hpp"

namespace VelunorAgent {

// How long any one message to an element of the target may wait: the walk
// reads from an application that may have stopped answering.
inline constexpr float pasteMenuMessageTimeout = 0.25f;

// The target's own paste command, found in the menus of its menu bar by its
// key equivalent (titles are never read) and pressed through accessibility.
// Main thread.
class SystemPasteMenu final : public PasteMenu<VelunorPlatform::AccessibilityElement> {
 public:
  using Element = VelunorPlatform::AccessibilityElement;
  using PasteMenu::find;

  explicit SystemPasteMenu(VelunorPlatform::Accessibility& accessibility) noexcept : accessibility_(&accessibility) {}

  Lookup find(const ClearedTarget& in) override;
  // None when the item cannot be read or no longer is the paste command.
  std::optional<bool> enabled(const Element& item) override;
  std::optional<Element> alternative(const Element&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(Element item, const VerifiedAnchor& at,
                                                 MutationPermit permit) override;

  // The facts of one menu item, none when a read failed for good.
  std::optional<MenuItemFacts> facts(const Element& item);
  MenuChildren<Element> children(const Element& of, std::size_t bound);

 private:
  VelunorPlatform::Accessibility* accessibility_;
};

}  // namespace VelunorAgent
