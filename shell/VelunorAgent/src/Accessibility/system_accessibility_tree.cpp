#include "VelunorAgent/Accessibility/system_accessibility_tree.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

namespace {

using VelunorPlatform::AccessibilityRange;
using VelunorPlatform::AccessibilityValue;
using Element = AccessibilityTree::Element;

ElementRead<AccessibilityValue> copy(VelunorPlatform::Accessibility& accessibility, const Element& element,
                                     std::string_view attribute) {
  auto answer = accessibility.copyAttributeValue(element, attribute);
  if (!answer) return std::unexpected(elementReadFailure(answer.error()));
  if (!*answer) return std::unexpected(ElementReadFailure::noValue);
  return std::move(**answer);
}

// The value of the platform type T, or other.
template <typename T>
ElementRead<T> copyAs(VelunorPlatform::Accessibility& accessibility, const Element& element,
                      std::string_view attribute) {
  auto value = copy(accessibility, element, attribute);
  if (!value) return std::unexpected(value.error());
  if (const auto* typed = value->as<T>()) return *typed;
  return std::unexpected(ElementReadFailure::other);
}

// The facility's name of each attribute the agent knows.
constexpr std::pair<ElementAttribute, std::string_view> facilityAttributeNames[] = {
    {ElementAttribute::value, "AXValue"},
    {ElementAttribute::selectedText, "AXSelectedText"},
    {ElementAttribute::selectedTextRange, "AXSelectedTextRange"},
    {ElementAttribute::selectedTextRanges, "AXSelectedTextRanges"},
    {ElementAttribute::enabled, "AXEnabled"},
    {ElementAttribute::editableAncestor, "AXEditableAncestor"},
};
constexpr std::string_view facilityStringForRange = "AXStringForRange";

std::string_view facilityNameOf(ElementAttribute attribute) noexcept {
  for (const auto& [known, name] : facilityAttributeNames)
    if (known == attribute) return name;
  return {};
}

std::optional<ElementAttribute> attributeOfFacilityName(std::string_view name) noexcept {
  for (const auto& [known, named] : facilityAttributeNames)
    if (named == name) return known;
  return std::nullopt;
}

// Whether the UTF-16 text spells the UTF-8 text exactly; a lone surrogate
// spells no UTF-8 text.
bool sameText(std::u16string_view wide, std::string_view narrow) {
  return isWellFormedUtf16(wide) && utf8Repairing(wide) == narrow;
}

}  // namespace

ElementRead<Element> SystemAccessibilityTree::focusedApplication() {
  return copyAs<Element>(*accessibility_, accessibility_->systemWide(), "AXFocusedApplication");
}

Element SystemAccessibilityTree::application(std::int32_t pid) { return accessibility_->application(pid); }

ElementRead<Element> SystemAccessibilityTree::focusedElement(const Element& application) {
  return copyAs<Element>(*accessibility_, application, "AXFocusedUIElement");
}

ElementRead<Element> SystemAccessibilityTree::focusedWindow(const Element& application) {
  return copyAs<Element>(*accessibility_, application, "AXFocusedWindow");
}

ElementRead<std::int32_t> SystemAccessibilityTree::pid(const Element& element) {
  auto pid = accessibility_->processIdentifier(element);
  if (!pid) return std::unexpected(elementReadFailure(pid.error()));
  return *pid;
}

void SystemAccessibilityTree::setTimeout(const Element& element, float seconds) {
  accessibility_->setMessagingTimeout(element, seconds);
}

ElementRead<ElementRole> SystemAccessibilityTree::role(const Element& element) {
  auto role = copyAs<std::u16string>(*accessibility_, element, "AXRole");
  if (!role) return std::unexpected(role.error());
  if (*role == u"AXTextField") return ElementRole::textField;
  if (*role == u"AXTextArea") return ElementRole::textArea;
  if (*role == u"AXComboBox") return ElementRole::comboBox;
  if (*role == u"AXWebArea") return ElementRole::webArea;
  if (*role == u"AXGroup") return ElementRole::group;
  if (*role == u"AXWindow") return ElementRole::window;
  return ElementRole::other;
}

ElementRead<ElementSubrole> SystemAccessibilityTree::subrole(const Element& element) {
  auto subrole = copyAs<std::u16string>(*accessibility_, element, "AXSubrole");
  if (!subrole) return std::unexpected(subrole.error());
  if (*subrole == u"AXSearchField") return ElementSubrole::searchField;
  if (*subrole == u"AXSecureTextField") return ElementSubrole::secureTextField;
  return ElementSubrole::other;
}

ElementRead<bool> SystemAccessibilityTree::isEnabled(const Element& element) {
  return copyAs<bool>(*accessibility_, element, "AXEnabled");
}

ElementRead<std::set<ElementAttribute>> SystemAccessibilityTree::attributeNames(const Element& element) {
  auto names = accessibility_->attributeNames(element);
  if (!names) return std::unexpected(elementReadFailure(names.error()));
  std::set<ElementAttribute> known;
  for (const auto& name : *names)
    if (const auto attribute = attributeOfFacilityName(name)) known.insert(*attribute);
  return known;
}

ElementRead<std::set<ElementParameterizedAttribute>> SystemAccessibilityTree::parameterizedAttributeNames(
    const Element& element) {
  auto names = accessibility_->parameterizedAttributeNames(element);
  if (!names) return std::unexpected(elementReadFailure(names.error()));
  std::set<ElementParameterizedAttribute> known;
  for (const auto& name : *names)
    if (name == facilityStringForRange) known.insert(ElementParameterizedAttribute::stringForRange);
  return known;
}

ElementRead<bool> SystemAccessibilityTree::isSettable(ElementAttribute attribute, const Element& element) {
  const auto name = attribute == ElementAttribute::selectedText ? facilityNameOf(ElementAttribute::selectedText)
                                                                : facilityNameOf(ElementAttribute::value);
  auto settable = accessibility_->isAttributeSettable(element, name);
  if (!settable) return std::unexpected(elementReadFailure(settable.error()));
  return *settable;
}

ElementRead<std::int64_t> SystemAccessibilityTree::selectedRangeCount(const Element& element) {
  auto count = accessibility_->attributeValueCount(element, "AXSelectedTextRanges");
  if (!count) return std::unexpected(elementReadFailure(count.error()));
  return *count;
}

ElementRead<SelectedRangeReading> SystemAccessibilityTree::selectedRange(const Element& element) {
  auto value = copy(*accessibility_, element, "AXSelectedTextRange");
  if (!value) return std::unexpected(value.error());
  const auto* range = value->as<AccessibilityRange>();
  if (!range) return SelectedRangeReading::notARange;
  if (range->location < 0 || range->length < 0) return SelectedRangeReading::invalidRange;
  return SelectedRangeReading::utf16Range;
}

ElementRead<UTF16Span> SystemAccessibilityTree::selectedUTF16Range(const Element& element) {
  auto range = copyAs<AccessibilityRange>(*accessibility_, element, "AXSelectedTextRange");
  if (!range) return std::unexpected(range.error());
  if (range->location < 0 || range->length < 0 ||
      range->length > std::numeric_limits<std::int64_t>::max() - range->location)
    return std::unexpected(ElementReadFailure::other);
  return UTF16Span{range->location, range->location + range->length};
}

ElementRead<std::int64_t> SystemAccessibilityTree::characterCount(const Element& element) {
  auto value = copy(*accessibility_, element, "AXNumberOfCharacters");
  if (!value) return std::unexpected(value.error());
  if (const auto* whole = value->as<std::int64_t>(); whole && *whole >= 0) return *whole;
  // A number of the platform's floating type counts when it is a whole,
  // representable count.
  if (const auto* real = value->as<double>(); real && *real >= 0 && *real < 9.2e18 && std::trunc(*real) == *real)
    return static_cast<std::int64_t>(*real);
  return std::unexpected(ElementReadFailure::other);
}

ElementRead<std::u16string> SystemAccessibilityTree::text(const Element& element, UTF16Span range) {
  const auto most = ContextWindow::maxReadUnits();
  if (!ContextWindow::isReadable(range)) return std::unexpected(ElementReadFailure::other);
  const AccessibilityValue parameter{AccessibilityRange{range.start, range.end - range.start}};
  auto answer = accessibility_->copyParameterizedAttributeValue(element, facilityStringForRange, parameter);
  if (!answer) return std::unexpected(elementReadFailure(answer.error()));
  if (!*answer) return std::unexpected(ElementReadFailure::noValue);
  auto* units = (*answer)->as<std::u16string>();
  if (!units || static_cast<std::int64_t>(units->size()) > most) return std::unexpected(ElementReadFailure::other);
  return std::move(*units);
}

ElementRead<bool> SystemAccessibilityTree::hasIdentifier(std::string_view identifier, const Element& element) {
  auto value = copyAs<std::u16string>(*accessibility_, element, "AXIdentifier");
  if (!value) return std::unexpected(value.error());
  return sameText(*value, identifier);
}

bool SystemAccessibilityTree::same(const Element& a, const Element& b) { return a == b; }

}  // namespace VelunorAgent
