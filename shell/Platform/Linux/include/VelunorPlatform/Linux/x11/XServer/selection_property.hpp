#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace VelunorPlatform::Linux {

// A window property as a selection's owner left it: its type, its item
// size, and its items as bytes, each item in its size on the wire (Xlib
// hands format-16 and format-32 items over as shorts and longs).
struct SelectionProperty {
  Atom type = None;
  int format = 0;
  std::vector<std::uint8_t> bytes;
};

// Reads the whole property of the window and deletes it, which tells an
// owner sending in increments to send the next; none when the window has
// no such property.
std::optional<SelectionProperty> takeSelectionProperty(Display* display, ::Window window, Atom property);

// The value a conversion left in the window's property, whole: when the
// owner sends it in increments (the type INCR), each next piece is taken
// as `nextValue` reports the property's next new value, until the empty
// one that ends them; the type and format are the pieces'. None when the
// property is missing, a piece never comes (`nextValue` says false), or
// the pieces pass `limit` bytes. The window selects PropertyChangeMask
// before the conversion is asked for.
std::optional<SelectionProperty> receiveSelection(Display* display, ::Window window, Atom property,
                                                  const std::function<bool()>& nextValue, std::size_t limit);

}  // namespace VelunorPlatform::Linux
