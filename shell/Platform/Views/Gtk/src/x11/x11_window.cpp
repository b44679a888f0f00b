#include "x11/x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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
    // A panel that floats above the others without taking the keyboard (the
    // dictation bar) is no window of the task bar's or the pager's either,
    // and its type says it is a panel.
    const bool panel = !focusable;
    std::vector<Atom> states{XInternAtom(display, "_NET_WM_STATE_ABOVE", False)};
    if (panel) {
      states.push_back(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
      states.push_back(XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False));
      Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
      XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&dock), 1);
    }
    XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
    // A window manager takes a mapped window's state changes as a request,
    // two states at most each.
    for (std::size_t first = 0; first < states.size(); first += 2) {
      XEvent request{};
      request.xclient.type = ClientMessage;
      request.xclient.window = xid;
      request.xclient.message_type = state;
      request.xclient.format = 32;
      request.xclient.data.l[0] = 1;  // add
      request.xclient.data.l[1] = static_cast<long>(states[first]);
      request.xclient.data.l[2] = first + 1 < states.size() ? static_cast<long>(states[first + 1]) : 0;
      request.xclient.data.l[3] = 1;  // from an application
      XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &request);
    }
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

unsigned long placeX11(GdkSurface* surface, const Rect& box) {
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return 0;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  // The corner as applyX11Setup places it; the size in the surface's
  // device pixels, as GTK sizes it.
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = static_cast<int>(std::lround(box.x)), y = static_cast<int>(std::lround(box.y));
  const int width = std::max(1, static_cast<int>(std::lround(box.width)) * scale);
  const int height = std::max(1, static_cast<int>(std::lround(box.height)) * scale);
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  XGetWMNormalHints(display, xid, hints, &supplied);
  hints->flags |= USPosition | PPosition;
  hints->x = x;
  hints->y = y;
  hints->width = width;
  hints->height = height;
  if ((hints->flags & PMinSize) != 0) {
    hints->min_width = width;
    hints->min_height = height;
  }
  if ((hints->flags & PMaxSize) != 0) {
    hints->max_width = width;
    hints->max_height = height;
  }
  XSetWMNormalHints(display, xid, hints);
  XFree(hints);
  const unsigned long serial = NextRequest(display);
  XMoveResizeWindow(display, xid, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  return serial;
}

bool isX11(GdkDisplay* display) { return display != nullptr && GDK_IS_X11_DISPLAY(display); }

namespace {

Display* defaultXDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  return isX11(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

}  // namespace

std::optional<std::array<double, 4>> x11RootArea() {
  Display* display = defaultXDisplay();
  if (display == nullptr) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) == 0) return std::nullopt;
  return std::array<double, 4>{0, 0, static_cast<double>(attributes.width), static_cast<double>(attributes.height)};
}

std::optional<std::array<double, 4>> x11WorkArea() {
  Display* display = defaultXDisplay();
  if (display == nullptr) return std::nullopt;
  const Atom area = XInternAtom(display, "_NET_WORKAREA", True);
  if (area == None) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::array<double, 4>> out;
  if (XGetWindowProperty(display, DefaultRootWindow(display), area, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && count >= 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    out = std::array<double, 4>{static_cast<double>(values[0]), static_cast<double>(values[1]),
                                static_cast<double>(values[2]), static_cast<double>(values[3])};
  }
  if (data != nullptr) XFree(data);
  return out;
}

namespace {

// The selection the screen's compositing manager owns.
Atom compositorSelection(Display* display) {
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
  return XInternAtom(display, name, False);
}

// Whether a compositing manager blends the window. Asked of the server
// itself: the toolkit learns whether a compositing manager runs only as it
// starts, and never of one that starts or ends later. A compositing
// manager blends only a window whose pixels carry an alpha channel: one
// the toolkit made on a visual without (as its GL renderer may choose one)
// shows its clear pixels black there too.
bool blendedByACompositor(Display* display, ::Window xid) {
  XWindowAttributes attributes{};
  return XGetSelectionOwner(display, compositorSelection(display)) != None &&
         XGetWindowAttributes(display, xid, &attributes) != 0 && attributes.depth == 32;
}

}  // namespace

void applyX11BoundingShape(GdkSurface* surface, const cairo_region_t* solid) {
  if (!GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int event = 0, error = 0;
  if (XShapeQueryExtension(display, &event, &error) == False) return;
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  const bool blended = blendedByACompositor(display, xid);
  // A compositor that blends the window is not given a shape: one that
  // keeps the window's outline from when it mapped it would paint the
  // rest of the box from pixels the server no longer keeps, in black.
  if (solid == nullptr || blended) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int scale = gdk_surface_get_scale_factor(surface);
  std::vector<XRectangle> rectangles;
  const int count = cairo_region_num_rectangles(solid);
  rectangles.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(solid, i, &r);
    rectangles.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                          static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                          ShapeSet, YXBanded);
}

bool hideX11(GdkSurface* surface, bool hidden) {
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return false;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  if (!hidden) {
    XDeleteProperty(display, xid, opacity);
    return false;
  }
  if (!blendedByACompositor(display, xid)) return false;
  const unsigned long none = 0;
  XChangeProperty(display, xid, opacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&none), 1);
  return true;
}

namespace {

struct ConfigureWatch {
  ::Window window = 0;
  void (*configured)(void*, int, int, unsigned long) = nullptr;
  void* data = nullptr;
};

}  // namespace

unsigned long watchX11Configures(GdkSurface* surface, void (*configured)(void*, int, int, unsigned long), void* data) {
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return 0;
  auto* watch = new ConfigureWatch{gdk_x11_surface_get_xid(surface), configured, data};
  return g_signal_connect_data(
      gdk_surface_get_display(surface), "xevent",
      G_CALLBACK((+[](GdkX11Display*, XEvent* event, ConfigureWatch* self) -> gboolean {
        if (event->type == ConfigureNotify && event->xconfigure.window == self->window)
          self->configured(self->data, event->xconfigure.width, event->xconfigure.height, event->xconfigure.serial);
        return FALSE;
      })),
      watch, +[](gpointer made, GClosure*) { delete static_cast<ConfigureWatch*>(made); },
      static_cast<GConnectFlags>(0));
}

namespace {

struct CompositorWatch {
  int fixesEvents = 0;
  Atom selection = None;
  void (*changed)(void*) = nullptr;
  void* data = nullptr;
};

}  // namespace

unsigned long watchX11Compositor(GdkDisplay* display, void (*changed)(void*), void* data) {
  if (!isX11(display)) return 0;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int events = 0, errors = 0;
  if (XFixesQueryExtension(xdisplay, &events, &errors) == False) return 0;
  auto* watch = new CompositorWatch{events, compositorSelection(xdisplay), changed, data};
  // The server tells each change of the selection's owner: a compositing
  // manager that takes it, lets it go, or ends without doing so.
  XFixesSelectSelectionInput(xdisplay, DefaultRootWindow(xdisplay), watch->selection,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  return g_signal_connect_data(
      display, "xevent", G_CALLBACK((+[](GdkX11Display*, XEvent* event, CompositorWatch* self) -> gboolean {
        if (event->type == self->fixesEvents + XFixesSelectionNotify &&
            reinterpret_cast<XFixesSelectionNotifyEvent*>(event)->selection == self->selection)
          self->changed(self->data);
        // The toolkit handles the event as it would have.
        return FALSE;
      })),
      watch, +[](gpointer made, GClosure*) { delete static_cast<CompositorWatch*>(made); },
      static_cast<GConnectFlags>(0));
}

namespace {

struct ResizeExposure {
  int width = 0;
  int height = 0;
};

}  // namespace

void exposeX11WhenResized(GdkSurface* surface) {
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  // The X server tells the strip a grown window gained as an exposure, but
  // GTK may take it in before it takes the window's new size, and drops
  // the part beyond the old one; where nothing is drawn in that strip, no
  // later frame paints it either, and a compositing manager shows whatever
  // the window's new pixels held. Once GTK has the new size, the server is
  // asked to expose the whole window again.
  const auto resized = +[](GdkSurface* resizedSurface, GParamSpec*, ResizeExposure* last) {
    const int width = gdk_surface_get_width(resizedSurface), height = gdk_surface_get_height(resizedSurface);
    if (width == last->width && height == last->height) return;
    last->width = width;
    last->height = height;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(resizedSurface));
    // With no background of its own, the window keeps its pixels: only
    // the exposures are made.
    XClearArea(display, gdk_x11_surface_get_xid(resizedSurface), 0, 0, 0, 0, True);
  };
  auto* last = new ResizeExposure{gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
  g_signal_connect_data(
      surface, "notify::width", G_CALLBACK(resized), last,
      +[](gpointer made, GClosure*) { delete static_cast<ResizeExposure*>(made); }, static_cast<GConnectFlags>(0));
  g_signal_connect(surface, "notify::height", G_CALLBACK(resized), last);
}

std::optional<std::uint32_t> x11ServerTime() {
  Display* display = defaultXDisplay();
  if (display == nullptr) return std::nullopt;
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  const ::Window probe = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, CWEventMask, &attributes);
  const Atom name = XInternAtom(display, "_VELUNOR_TIME", False);
  XChangeProperty(display, probe, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
  // The change's event comes back on this connection; only this window's
  // is taken off the queue, the toolkit's stay for it.
  XEvent event;
  XWindowEvent(display, probe, PropertyChangeMask, &event);
  XDestroyWindow(display, probe);
  XFlush(display);
  return static_cast<std::uint32_t>(event.xproperty.time);
}

std::uint64_t x11Window(GdkSurface* surface) {
  return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
}

}  // namespace VelunorPlatform::Views::Gtk
