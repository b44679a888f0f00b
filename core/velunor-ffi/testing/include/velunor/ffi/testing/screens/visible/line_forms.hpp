#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/copy/text_segment.hpp"

// The text forms every renderer of visible text writes its lines in. Texts
// are copied as they are: nothing here escapes a character.
namespace velunor::ffi::testing::screens::visible {

using Texts = std::vector<std::string>;

// An em dash with one space on each side: a hint or secondary text after a
// label.
inline constexpr std::string_view dash = " \u2014 ";

// " — " + the hint when there is one, else nothing.
std::string hint_part(const std::optional<std::string>& hint);

// "[x] " + title + " (" + id + ")", or "[ ] " ... when the control is not
// enabled: the box shows whether it can be used, never whether it is chosen.
std::string control_line(std::string_view title, std::string_view id, bool enabled);
// The same with " spinner" right after the title while the control is busy.
std::string busy_control_line(std::string_view title, std::string_view id, bool enabled, bool busy);

template <typename Control>
std::string control_line(const Control& control) {
  return control_line(control.title, control.id, control.enabled);
}
template <typename Control>
std::string busy_control_line(const Control& control) {
  return busy_control_line(control.title, control.id, control.enabled, control.busy);
}

// The texts joined with `separator` between them.
std::string joined(std::span<const std::string> texts, std::string_view separator);

// The lines joined with line feeds and split again: a text holding a line
// feed becomes two lines, a carriage return just before a line feed goes,
// and a line feed at the very end starts no further line.
Texts split_lines(std::span<const std::string> lines);

// A keyed sentence as the one text it reads as: the segments' texts, key
// names included, with nothing between them.
std::string segments_text(std::span<const protocol::copy::TextSegment> segments);

// Takes every empty text out; the others keep their order.
void remove_empty(Texts& texts);

// Appends the text when there is one.
void push_present(Texts& texts, const std::optional<std::string>& text);

}  // namespace velunor::ffi::testing::screens::visible
