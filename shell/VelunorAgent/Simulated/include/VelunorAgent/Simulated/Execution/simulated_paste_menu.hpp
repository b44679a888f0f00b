#pragma once

#include <cstddef>
#include <expected>
#include <optional>

#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu_walk.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// The target's own paste command in the simulated desktop, found in the
// menus of its menu bar by its key equivalent (titles are never read) and
// pressed. Main thread.
class SimulatedPasteMenu final : public PasteMenu<VelunorPlatform::AccessibilityElement> {
 public:
  using Element = VelunorPlatform::AccessibilityElement;
  using PasteMenu::find;

  explicit SimulatedPasteMenu(VelunorPlatform::Simulated::World& world) noexcept : world_(&world) {}

  Lookup find(const ClearedTarget& in) override;
  // None when the item cannot be read or no longer is the paste command.
  std::optional<bool> enabled(const Element& item) override;
  std::optional<Element> alternative(const Element&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(Element item, const VerifiedAnchor& at,
                                                 MutationPermit permit) override;

 private:
  // The facts of one menu item, none when a read failed for good.
  std::optional<MenuItemFacts> facts(const Element& item);
  MenuChildren<Element> children(const Element& of, std::size_t bound);

  VelunorPlatform::Simulated::World* world_;
};

}  // namespace VelunorAgent::Simulated
