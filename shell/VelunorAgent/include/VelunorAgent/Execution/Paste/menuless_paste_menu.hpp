#pragma once

#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

namespace VelunorAgent {

// A desktop whose applications show no menu the paste can be found in:
// every lookup finds nothing, so the keystroke is the route.
class MenulessPasteMenu final : public PasteMenu<VelunorPlatform::AccessibilityElement> {
 public:
  using Element = VelunorPlatform::AccessibilityElement;
  Lookup find(const ClearedTarget&) override { return {Lookup::none{}}; }
  std::optional<bool> enabled(const Element&) override { return std::nullopt; }
  std::optional<Element> alternative(const Element&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(Element, const VerifiedAnchor&, MutationPermit) override {
    return std::unexpected(ElementWriteFailure::notImplemented);
  }
};

}  // namespace VelunorAgent
