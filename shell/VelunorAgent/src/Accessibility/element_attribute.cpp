#include "VelunorAgent/Accessibility/element_attribute.hpp"

namespace VelunorAgent {

std::string_view platformName(ElementAttribute attribute) noexcept {
  switch (attribute) {
    case ElementAttribute::value:
      return "AXValue";
    case ElementAttribute::selectedText:
      return "AXSelectedText";
    case ElementAttribute::selectedTextRange:
      return "AXSelectedTextRange";
    case ElementAttribute::selectedTextRanges:
      return "AXSelectedTextRanges";
    case ElementAttribute::enabled:
      return "AXEnabled";
    case ElementAttribute::editableAncestor:
      return "AXEditableAncestor";
  }
  return {};
}

std::string_view platformName(ElementParameterizedAttribute attribute) noexcept {
  switch (attribute) {
    case ElementParameterizedAttribute::stringForRange:
      return "AXStringForRange";
  }
  return {};
}

std::optional<ElementAttribute> elementAttribute(std::string_view name) noexcept {
  for (const auto attribute : allElementAttributes)
    if (platformName(attribute) == name) return attribute;
  return std::nullopt;
}

std::optional<ElementParameterizedAttribute> elementParameterizedAttribute(std::string_view name) noexcept {
  for (const auto attribute : allElementParameterizedAttributes)
    if (platformName(attribute) == name) return attribute;
  return std::nullopt;
}

}  // namespace VelunorAgent
