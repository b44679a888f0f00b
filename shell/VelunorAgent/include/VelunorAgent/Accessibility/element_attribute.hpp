#pragma once

#include <array>
#include <cstdint>

namespace VelunorAgent {

// The plain attributes whose presence decides how a field is written.
enum class ElementAttribute : std::uint8_t {
  value,
  selectedText,
  selectedTextRange,
  selectedTextRanges,
  enabled,
  editableAncestor,
};

inline constexpr std::array<ElementAttribute, 6> allElementAttributes{
    ElementAttribute::value,
    ElementAttribute::selectedText,
    ElementAttribute::selectedTextRange,
    ElementAttribute::selectedTextRanges,
    ElementAttribute::enabled,
    ElementAttribute::editableAncestor,
};

// The attributes read with a parameter.
enum class ElementParameterizedAttribute : std::uint8_t { stringForRange };

inline constexpr std::array<ElementParameterizedAttribute, 1> allElementParameterizedAttributes{
    ElementParameterizedAttribute::stringForRange,
};

}  // namespace VelunorAgent
