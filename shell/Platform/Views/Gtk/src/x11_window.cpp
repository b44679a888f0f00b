#include "x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include <cmath>

namespace VelunorPlatform::Views::Gtk {

void applyX11Setup(GdkSurface* surface, bool focusable, bool keepAbove, std::optional<Point> position) {
  if (!GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  if (!focusable) {
    XWMHints* hints = XGetWMHints(display, xid);
    if (hints == nullptr) hints = XAllocWMHints();
    hints->flags |= InputHint;
    hints->input = False;
    XSetWMHints(display, xid, hints);
    XFree(hints);
  }
  if (keepAbove) {
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&above), 1);
  }
  if (position) {
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    XGetWMNormalHints(display, xid, hints, &supplied);
    hints->flags |= USPosition | PPosition;
    hints->x = static_cast<int>(std::lround(position->x));
    hints->y = static_cast<int>(std::lround(position->y));
    XSetWMNormalHints(display, xid, hints);
    XMoveWindow(display, xid, hints->x, hints->y);
    XFree(hints);
  }
}

std::uint64_t x11Window(GdkSurface* surface) {
  return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
}

}  // namespace VelunorPlatform::Views::Gtk
