#include "VelunorPlatform/Linux/testing/session_user.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <optional>
#include <string>

#include "VelunorPlatform/Linux/x11/XServer/quiet_x_errors.hpp"

namespace VelunorPlatform::Linux::testing {

namespace {

// The person's keys and clicks through XTest. Another program's window may
// go between two requests that look for one (a browser's come and go): the
// error that answers it is the request's, not the end of the test.
class XTestUser final : public SessionUser {
 public:
  explicit XTestUser(Display* display) : display_(display) { quieten(display_); }
  ~XTestUser() override {
    unquieten(display_);
    XCloseDisplay(display_);
  }

  bool key(std::string_view keysym, bool down) override;
  bool type(std::string_view text) override;
  bool click(pid_t pid, std::string_view title, int x, int y) override;
  bool activate(pid_t pid, std::string_view title) override;

 private:
  Display* display_;
};

}  // namespace

std::expected<std::unique_ptr<SessionUser>, std::string> SessionUser::connect(const std::string& display) {
  Display* opened = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (opened == nullptr) return std::unexpected("no X server answers on " + display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (XTestQueryExtension(opened, &event, &error, &major, &minor) == False) {
    XCloseDisplay(opened);
    return std::unexpected("the X server has no XTest");
  }
  return std::make_unique<XTestUser>(opened);
}

bool XTestUser::key(std::string_view keysym, bool down) {
  const KeySym sym = XStringToKeysym(std::string(keysym).c_str());
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(display_, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XTestUser::type(std::string_view text) {
  Display* display = display_;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (const char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);  // Latin-1 keysyms are the characters
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return false;
    // The second level of the key is the shifted one.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  }
  XSync(display, False);
  return true;
}

namespace {

std::optional<unsigned long> cardinal(Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr)
    return std::nullopt;
  std::optional<unsigned long> value;
  if (format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

std::string title(Display* display, ::Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::string out;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return out;
  }
  // A program of the older convention (xterm) names its window in WM_NAME
  // only.
  char* named = nullptr;
  if (XFetchName(display, window, &named) != 0 && named != nullptr) {
    out = named;
    XFree(named);
  }
  return out;
}

}  // namespace

namespace {

// The window of a process's top-level with the title (any title when none
// is wanted), if it is this one: without a window manager the root's child
// itself; under one, the client a frame of the manager holds, found as
// programs find it, by the WM_STATE the manager sets on it.
std::optional<::Window> clientIn(Display* display, ::Window window, pid_t pid, std::string_view wanted, int depth) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  if (cardinal(display, window, pidAtom) == static_cast<unsigned long>(pid))
    return wanted.empty() || title(display, window) == wanted ? std::optional(window) : std::nullopt;
  if (depth == 0) return std::nullopt;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned int index = count; index > 0 && !found; --index)
    found = clientIn(display, children[index - 1], pid, wanted, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

// The mapped top-level window of the process with the title, the topmost
// first.
std::optional<::Window> topLevel(Display* display, pid_t pid, std::string_view wanted) {
  ::Window root = DefaultRootWindow(display), parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned int index = count; index > 0 && !found; --index) {
    const ::Window window = children[index - 1];
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
    // A manager's frame holds its client a level or two down.
    found = clientIn(display, window, pid, wanted, 2);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// A window manager that follows the desktop's conventions names its own
// window on the root.
bool hasWindowManager(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     data != nullptr && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

bool XTestUser::activate(pid_t pid, std::string_view title) {
  Display* display = display_;
  const auto window = topLevel(display, pid, title);
  if (!window) return false;
  if (hasWindowManager(display)) {
    // The manager's to do: asked as a pager asks it.
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = *window;
    request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2;
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(display, False);
    return true;
  }
  XRaiseWindow(display, *window);
  XSetInputFocus(display, *window, RevertToParent, CurrentTime);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const unsigned long value = *window;
  XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(display, False);
  return true;
}

bool XTestUser::click(pid_t pid, std::string_view title, int x, int y) {
  Display* display = display_;
  const auto window = topLevel(display, pid, title);
  if (!window) return false;
  int originX = 0, originY = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, *window, DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
  XTestFakeMotionEvent(display, -1, originX + x, originY + y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace VelunorPlatform::Linux::testing
