#pragma once

#include <cstdint>

namespace VelunorPlatform {

// A range of a field's text: location and length in UTF-16 code units.
struct AccessibilityRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  friend bool operator==(const AccessibilityRange&, const AccessibilityRange&) = default;
};

}  // namespace VelunorPlatform
