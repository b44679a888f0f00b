#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

struct _AtspiAccessible;
struct _GError;

namespace VelunorAgent::Linux {

// How many times its own time-out a call into another application waits,
// held by what makes the calls (the tree and the handles it makes, the
// trust's check): 1 in the product. A program answers once the processor
// lets it; a session whose programs run on a busy machine (a test's) gives
// them the time that takes, as it gives a clock its time.
struct BusPatience {
  float times = 1.0f;

  // A messaging time-out in the bus's milliseconds, times the patience,
  // and never "none".
  int milliseconds(float seconds) const noexcept;
};

// An element handle over an accessible of the bus; the handle holds a
// reference to it and the patience its calls are made with. Two handles
// are the same element when they name the same object of the same
// application.
VelunorPlatform::AccessibilityElement atspiElement(_AtspiAccessible* accessible, BusPatience patience);
// The accessible of a handle the tree made, or null.
_AtspiAccessible* atspiAccessible(const VelunorPlatform::AccessibilityElement& element) noexcept;
// The patience of a handle the tree made; 1 for any other.
BusPatience patienceOf(const VelunorPlatform::AccessibilityElement& element) noexcept;

// Bounds every bus call that follows by the element's messaging time-out
// (the default one when it has none), times its patience.
void aimAt(const VelunorPlatform::AccessibilityElement& element) noexcept;

// An offset into an accessible's text (the caret, the selection, where an
// edit goes) between the bus's count and UTF-16 code units, given the
// text's units. The bus counts characters; Qt 5's bridge counts UTF-16
// code units instead, and its offsets are taken as they are. None past the
// end of the text, or between the two halves of a pair.
std::optional<std::int64_t> unitsOfBusOffset(_AtspiAccessible* accessible, std::u16string_view units,
                                             std::int64_t offset) noexcept;
std::optional<std::int64_t> busOffsetOfUnits(_AtspiAccessible* accessible, std::u16string_view units,
                                             std::int64_t offset) noexcept;
// The length an insertion of the UTF-8 text gives the bus: its bytes, or
// for Qt 5's bridge (which cuts or pads the text to it) its UTF-16 units.
std::int64_t busInsertionLength(_AtspiAccessible* accessible, std::string_view text) noexcept;

// Whether a failed call's error says its object is gone (rather than that
// no answer came in time).
bool namesAGoneObject(const _GError* error) noexcept;
// Says what a failed call of the bus reported in the journal: an object
// that is gone is an answer a person expects (info), anything else an
// error. Nothing when there is no error.
void reportBusError(std::string_view what, const _GError* error);

// An object's children and process, as a walk asks for them: an object
// that is gone (or does not answer) has no children and no process.
int childCountOf(_AtspiAccessible* accessible);
// A new reference to the child, or null.
_AtspiAccessible* childAtIndex(_AtspiAccessible* accessible, int index);
std::optional<std::uint32_t> processIdOf(_AtspiAccessible* accessible);

}  // namespace VelunorAgent::Linux
