#pragma once

#include <cstdint>
#include <expected>

#include "VelunorPlatform/Accessibility/accessibility_status.hpp"

namespace VelunorAgent {

// Why an accessibility read failed.
enum class ElementReadFailure : std::uint8_t {
  cannotComplete,
  apiDisabled,
  invalidElement,
  attributeUnsupported,
  noValue,
  notImplemented,
  other,
};

template <typename T>
using ElementRead = std::expected<T, ElementReadFailure>;

// The failure of a non-zero platform status; the one translation of
// statuses in the agent.
ElementReadFailure elementReadFailure(VelunorPlatform::AccessibilityStatus status) noexcept;

// Whether the failure only says the element lacks the attribute, as opposed
// to a read that went wrong.
bool isAbsent(ElementReadFailure failure) noexcept;

}  // namespace VelunorAgent
