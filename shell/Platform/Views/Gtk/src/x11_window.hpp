#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

#include "VelunorPlatform/Views/Layout/geometry.hpp"

namespace VelunorPlatform::Views::Gtk {

// What GTK 4 leaves to the X window itself, set on a realized surface
// before it is mapped: whether it takes the keyboard, whether it stays
// above others, and where its top-leading corner goes. Nothing on another
// windowing system.
void applyX11Setup(GdkSurface* surface, bool focusable, bool keepAbove, std::optional<Point> position);

// The surface's X window; 0 on another windowing system.
std::uint64_t x11Window(GdkSurface* surface);

}  // namespace VelunorPlatform::Views::Gtk
