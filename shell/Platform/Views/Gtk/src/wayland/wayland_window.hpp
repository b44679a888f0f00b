#pragma once

#include <gdk/gdk.h>

#include <array>
#include <optional>
#include <string_view>

#include "VelunorPlatform/Views/Layout/geometry.hpp"

namespace VelunorPlatform::Views::Gtk {

// What GTK 4 leaves to the compositor on Wayland, where a client cannot
// place its own window: on KDE's compositor, whose shell protocol
// (org_kde_plasma_shell) lets a window ask for its place, a panel that
// floats above the others without the keyboard (the dictation bar) is an
// on-screen display kept out of the task bar and the switcher, and a
// window given a position asks for it there. Elsewhere, and before the
// compositor has said it offers that protocol, the window stays a plain
// one the compositor places. Nothing on another windowing system. Never
// waits on the compositor: what it says is read as GTK reads the
// connection. On sway, which tiles windows and places none on a client's
// word, the panel is floated, kept on every workspace, left without the
// keyboard and placed through sway's IPC socket, known by this process
// and its title; other windows stay sway's to tile.
void applyWaylandSetup(GdkSurface* surface, std::string_view title, bool focusable, bool keepAbove,
                       std::optional<Point> position);
// Whether the surface has asked the compositor for its place (the shell
// protocol or sway's socket was there when it was set up).
bool waylandPlaced(GdkSurface* surface);

// The first monitor's area as the compositor reports it, x, y, width,
// height from the top left: a Wayland client is told no work area, so it
// is the screen's visible area too. None off Wayland.
std::optional<std::array<double, 4>> waylandMonitorArea();

}  // namespace VelunorPlatform::Views::Gtk
