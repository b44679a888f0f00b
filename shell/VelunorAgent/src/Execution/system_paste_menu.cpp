#include "VelunorAgent/Execution/system_paste_menu.hpp"

#include <limits>
#include <string>

#include "VelunorAgent/Accessibility/utf16_text.hpp"

namespace VelunorAgent {

namespace {

using VelunorPlatform::AccessibilityStatus;
using VelunorPlatform::AccessibilityValue;

// A read that fails this way says the element or the facility is gone, so
// nothing more can be learnt from the menus; any other failure only means
// the attribute is absent.
bool failsTheWalk(AccessibilityStatus status) noexcept {
  return status == AccessibilityStatus::apiDisabled || status == AccessibilityStatus::cannotComplete ||
         status == AccessibilityStatus::invalidUIElement;
}

struct Unreadable {};

std::expected<std::optional<AccessibilityValue>, Unreadable> value(VelunorPlatform::Accessibility& accessibility,
                                                                   const SystemPasteMenu::Element& element,
                                                                   std::string_view attribute) {
  auto read = accessibility.copyAttributeValue(element, attribute);
  if (read) return std::move(*read);
  if (failsTheWalk(read.error())) return std::unexpected(Unreadable{});
  return std::nullopt;
}

std::optional<std::int32_t> int32Of(const AccessibilityValue& value) {
  if (const auto* whole = value.as<std::int64_t>()) {
    if (*whole < std::numeric_limits<std::int32_t>::min() || *whole > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    return static_cast<std::int32_t>(*whole);
  }
  return std::nullopt;
}

}  // namespace

MenuChildren<SystemPasteMenu::Element> SystemPasteMenu::children(const Element& of, std::size_t bound) {
  using Children = MenuChildren<Element>;
  const auto count = accessibility_->attributeValueCount(of, "AXChildren");
  if (!count) {
    if (count.error() == AccessibilityStatus::noValue || count.error() == AccessibilityStatus::attributeUnsupported)
      return {std::vector<Element>{}};
    return {Children::unreadable{}};
  }
  if (*count < 0) return {Children::unreadable{}};
  if (static_cast<std::uint64_t>(*count) > bound) return {Children::tooMany{}};
  if (*count == 0) return {std::vector<Element>{}};
  const auto values = accessibility_->copyAttributeValues(of, "AXChildren", 0, *count);
  if (!values) return {Children::unreadable{}};
  std::vector<Element> listed;
  listed.reserve(values->size());
  for (const auto& child : *values) {
    const auto* element = child.as<Element>();
    if (element == nullptr) return {Children::unreadable{}};
    accessibility_->setMessagingTimeout(*element, pasteMenuMessageTimeout);
    listed.push_back(*element);
  }
  return {std::move(listed)};
}

std::optional<MenuItemFacts> SystemPasteMenu::facts(const Element& item) {
  MenuItemFacts facts;
  const auto modifiers = value(*accessibility_, item, "AXMenuItemCmdModifiers");
  if (!modifiers) return std::nullopt;
  if (*modifiers) facts.commandModifiers = int32Of(**modifiers);
  const auto enabled = value(*accessibility_, item, "AXEnabled");
  if (!enabled) return std::nullopt;
  if (*enabled)
    if (const auto* flag = (*enabled)->as<bool>()) facts.enabled = *flag;
  const auto character = value(*accessibility_, item, "AXMenuItemCmdChar");
  if (!character) return std::nullopt;
  if (*character)
    if (const auto* text = (*character)->as<std::u16string>()) facts.commandCharacter = utf8Repairing(*text);
  return facts;
}

SystemPasteMenu::Lookup SystemPasteMenu::find(const ClearedTarget& in) {
  const auto handle = std::dynamic_pointer_cast<const ApplicationHandle>(in.target.identity.handles);
  if (!handle) return {Lookup::unreadable{}};
  const auto bar = accessibility_->copyAttributeValue(handle->application(), "AXMenuBar");
  const auto* element = bar && *bar ? (*bar)->as<Element>() : nullptr;
  if (element == nullptr) return {Lookup::unreadable{}};
  accessibility_->setMessagingTimeout(*element, pasteMenuMessageTimeout);
  return walkPasteMenus<Element>(
      *element, [this](const Element& of, std::size_t bound) { return children(of, bound); },
      [this](const Element& item) { return facts(item); });
}

std::optional<bool> SystemPasteMenu::enabled(const Element& item) {
  const auto read = facts(item);
  if (!read || !isPasteCommand(*read)) return std::nullopt;
  return read->enabled;
}

std::expected<void, ElementWriteFailure> SystemPasteMenu::press(Element item, const VerifiedAnchor&, MutationPermit) {
  const auto status = accessibility_->performAction(item, "AXPress");
  // An item that takes no press has no implementation of it as far as the
  // paste is concerned.
  if (status == AccessibilityStatus::actionUnsupported) return std::unexpected(ElementWriteFailure::notImplemented);
  return elementWrite(status);
}

}  // namespace VelunorAgent
