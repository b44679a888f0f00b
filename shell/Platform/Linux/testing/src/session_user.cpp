#include "VelunorPlatform/Linux/testing/session_user.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace VelunorPlatform::Linux::testing {

struct SessionUser::State {
  Display* display = nullptr;
  ~State() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

SessionUser::SessionUser(std::unique_ptr<State> state) : state_(std::move(state)) {}
SessionUser::~SessionUser() = default;

std::expected<std::unique_ptr<SessionUser>, std::string> SessionUser::connect(const std::string& display) {
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (state->display == nullptr) return std::unexpected("no X server answers on " + display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (XTestQueryExtension(state->display, &event, &error, &major, &minor) == False)
    return std::unexpected("the X server has no XTest");
  return std::unique_ptr<SessionUser>(new SessionUser(std::move(state)));
}

bool SessionUser::key(std::string_view keysym, bool down) {
  const KeySym sym = XStringToKeysym(std::string(keysym).c_str());
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(state_->display, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(state_->display, code, down ? True : False, CurrentTime);
  XSync(state_->display, False);
  return true;
}

bool SessionUser::type(std::string_view text) {
  Display* display = state_->display;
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

void SessionUser::click(int x, int y) {
  Display* display = state_->display;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

}  // namespace VelunorPlatform::Linux::testing
