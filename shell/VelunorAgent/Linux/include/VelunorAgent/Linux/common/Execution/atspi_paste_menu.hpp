#pragma once

#include <expected>
#include <optional>

#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

namespace VelunorAgent::Linux {

// The paste's own menu item in a Qt program's web page. Qt's bridge holds
// each key back while any client of the accessibility bus listens to its
// events (velunor's tree always does) and delivers it again once the bus
// has answered; Qt's web engine then carries an editing keystroke out
// twice (the page is pasted into before the key itself reaches it, and
// again with it), so its paste keystroke pastes twice. The item of the
// window's menu that the program binds to its paste keystroke pastes once.
// The page's view holding its page counts too: a page kept off the bus
// (Qt WebEngine's as shipped) shows only as an empty web document below
// the focused view, and its keys are held back all the same.
// Everywhere else no item is looked for, and the keystroke is the route.
// Main thread.
class AtspiPasteMenu final : public PasteMenu<VelunorPlatform::AccessibilityElement> {
 public:
  using Element = VelunorPlatform::AccessibilityElement;
  Lookup find(const ClearedTarget& in) override;
  std::optional<bool> enabled(const Element& item) override;
  std::optional<Element> alternative(const Element&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(Element item, const VerifiedAnchor& at,
                                                 MutationPermit permit) override;
};

}  // namespace VelunorAgent::Linux
