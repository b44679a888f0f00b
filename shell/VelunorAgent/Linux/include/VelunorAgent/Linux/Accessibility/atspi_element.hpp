#pragma once

#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

struct _AtspiAccessible;
struct _GError;

namespace VelunorAgent::Linux {

// An element handle over an accessible of the bus; the handle holds a
// reference to it. Two handles are the same element when they name the same
// object of the same application.
VelunorPlatform::AccessibilityElement atspiElement(_AtspiAccessible* accessible);
// The accessible of a handle the tree made, or null.
_AtspiAccessible* atspiAccessible(const VelunorPlatform::AccessibilityElement& element) noexcept;

// Bounds every bus call that follows by the element's messaging time-out
// (the default one when it has none).
void aimAt(const VelunorPlatform::AccessibilityElement& element) noexcept;

// Whether a failed call's error says its object is gone (rather than that
// no answer came in time).
bool namesAGoneObject(const _GError* error) noexcept;

}  // namespace VelunorAgent::Linux
