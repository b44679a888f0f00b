#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "VelunorAgent/Accessibility/element_attribute.hpp"
#include "VelunorCore/generated/target_context.hpp"

namespace VelunorAgent {

using VelunorCore::ElementRole;
using VelunorCore::ElementShape;
using VelunorCore::ElementSubrole;
using VelunorCore::SupportedOperations;
using VelunorCore::TextExposure;

// What the selected-range attribute held.
enum class SelectedRangeReading : std::uint8_t {
  utf16Range,    // non-negative location and length
  invalidRange,  // a range with a negative location or length
  notARange,     // some other value
};

// Everything the classification needs to know about one element.
struct ElementReadings {
  ElementShape shape{ElementRole::other, ElementSubrole::none};
  std::set<ElementAttribute> names;
  std::set<ElementParameterizedAttribute> parameterizedNames;
  // Absent when the element does not list the enabled attribute or lacks it.
  std::optional<bool> enabled;
  bool valueSettable = false;
  bool selectedTextSettable = false;
  // Absent when the element does not list the selected range.
  std::optional<SelectedRangeReading> range;
  // Read only for a valid range.
  std::optional<std::int64_t> rangeCount;
  // The element is a terminal's screen.
  bool terminal = false;
  // The element is a document its GTK program draws itself, or a
  // spreadsheet's sheet whose current cell takes what is typed.
  bool drawnDocument = false;
  // The element is such a sheet: its paste replaces the current cell's
  // content.
  bool sheet = false;
  friend bool operator==(const ElementReadings&, const ElementReadings&) = default;
};

}  // namespace VelunorAgent
