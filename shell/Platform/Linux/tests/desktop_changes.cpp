#include "desktop_changes.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <glib-unix.h>

#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

struct DesktopChanges::State {
  Display* display = nullptr;
  guint watch = 0;
};

DesktopChanges::DesktopChanges() : state_(std::make_unique<State>()) {
  Display* display = XOpenDisplay(desktop().display().c_str());
  if (display == nullptr) return;
  state_->display = display;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  int events = 0, errors = 0;
  if (XFixesQueryExtension(display, &events, &errors) != False)
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), XInternAtom(display, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask);
  XSync(display, False);
  state_->watch = g_unix_fd_add(
      ConnectionNumber(display), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* server = static_cast<Display*>(data);
        while (XPending(server) > 0) {
          XEvent event;
          XNextEvent(server, &event);
        }
        return G_SOURCE_CONTINUE;
      },
      display);
}

DesktopChanges::~DesktopChanges() {
  if (state_->watch != 0) g_source_remove(state_->watch);
  if (state_->display != nullptr) XCloseDisplay(state_->display);
}

}  // namespace VelunorPlatform::Linux::tests
