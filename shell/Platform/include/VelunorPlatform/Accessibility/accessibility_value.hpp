#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

namespace VelunorPlatform {

// A range value: location and length in UTF-16 code units.
struct AccessibilityRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  friend bool operator==(const AccessibilityRange&, const AccessibilityRange&) = default;
};

// A value of some other platform type, named by that type.
struct AccessibilityOtherValue {
  std::string typeName;
  friend bool operator==(const AccessibilityOtherValue&, const AccessibilityOtherValue&) = default;
};

// An attribute's value as the platform hands it over: its type is part of
// the answer, and the reader checks it.
struct AccessibilityValue {
  using Array = std::vector<AccessibilityValue>;
  std::variant<AccessibilityElement, std::u16string, std::int64_t, double, bool, AccessibilityRange, Array,
               AccessibilityOtherValue>
      value;

  template <typename T>
  const T* as() const noexcept {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const AccessibilityValue&, const AccessibilityValue&) = default;
};

}  // namespace VelunorPlatform
