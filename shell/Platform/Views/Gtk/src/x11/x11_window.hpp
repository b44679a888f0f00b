#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <array>
#include <cstdint>
#include <optional>

#include "VelunorPlatform/Views/Layout/geometry.hpp"
#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform::Views::Gtk {

// What GTK 4 leaves to the X window itself, set on a realized surface and
// again once it is mapped (GTK writes its own hints when it maps it): whether it takes the keyboard, whether it stays
// above others, and where its top-leading corner goes. Nothing on another
// windowing system.
void applyX11Setup(GdkSurface* surface, bool focusable, bool keepAbove, std::optional<Point> position);

// Moves and sizes a window at once, `box` its top-leading corner and size
// on the screen in points: a window manager takes one request, so the
// window never shows at its new place with its old size or the other way
// round. The size hints GTK gave it say the new size, so that a window
// manager that keeps a fixed window to them lets it change. Answers the
// request's serial on the surface's X connection (0 on another windowing
// system): each event the server tells once it has taken the request
// carries one as large or larger.
unsigned long placeX11(GdkSurface* surface, const Rect& box);

// Shows nothing of a window while it is moved and sized for a new look
// (`hidden`), so that the X server never shows its last pixels at its new
// corner before the toolkit draws the new ones, where a compositing
// manager blends it: it is made fully transparent by
// _NET_WM_WINDOW_OPACITY, which the window manager copies to its frame,
// and shown again by `hidden` false. Whether it was hidden: not without a
// compositor that blends it, nor on another windowing system.
bool hideX11(GdkSurface* surface, bool hidden);

// Calls `configured(data, width, height, serial)` for each ConfigureNotify
// of the surface's X window the toolkit receives, real or sent by a window
// manager, with the size it tells and its serial; the handler's id on the
// display, for g_signal_handler_disconnect, or 0 on another windowing
// system.
unsigned long watchX11Configures(GdkSurface* surface, void (*configured)(void*, int, int, unsigned long), void* data);

// Whether the display is an X server's.
bool isX11(GdkDisplay* display);

// The default display's root window and the work area of its first
// screen (_NET_WORKAREA), each as x, y, width, height from the top left;
// none off X11 or without the property.
std::optional<std::array<double, 4>> x11RootArea();
std::optional<std::array<double, 4>> x11WorkArea();

// What the X server shows of a window where no compositor blends it (none
// runs, or the window's visual has no alpha channel): only `solid` (device
// pixels are the region's points times the surface's scale); the whole
// window again when `solid` is null or a compositor blends it. Nothing on
// another windowing system.
void applyX11BoundingShape(GdkSurface* surface, const cairo_region_t* solid);

// Calls `changed(data)` each time a compositing manager starts or ends on
// the display's screen, as the X server tells it (the toolkit tells no
// such change); the handler's id on the display, for
// g_signal_handler_disconnect, or 0 on another windowing system.
unsigned long watchX11Compositor(GdkDisplay* display, void (*changed)(void*), void* data);

// A window whose clear pixels show the windows beneath is drawn whole
// again each time its X window changes size, so that the strip it gained
// holds no stale pixels; nothing on another windowing system.
void exposeX11WhenResized(GdkSurface* surface);

// The X server's time now, as a property change on a window of its own
// tells it; none off X11.
std::optional<std::uint32_t> x11ServerTime();

// The surface's X window; 0 on another windowing system.
std::uint64_t x11Window(GdkSurface* surface);

}  // namespace VelunorPlatform::Views::Gtk
