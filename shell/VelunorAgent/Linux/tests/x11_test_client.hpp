#pragma once

// GoogleTest before Xlib, whose None macro would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <glib.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorAgent::Linux::tests {

using VelunorPlatform::Linux::testing::TestEditor;
using VelunorPlatform::Linux::tests::desktop;
using VelunorPlatform::Linux::tests::runUntil;

// The test's own X client: the keyboard the user holds, and another
// application's grabs.
class TestClient {
 public:
  TestClient() : display_(XOpenDisplay(desktop().display().c_str())) {}
  ~TestClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }
  // The server carries the event out `delay` milliseconds after it reads it.
  void key(KeySym keysym, bool down, unsigned long delay = 0) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    ASSERT_NE(code, 0) << keysym;
    press(code, down, delay);
  }
  // A key by its code, whatever the keyboard map binds to it.
  void press(KeyCode code, bool down, unsigned long delay = 0) {
    XTestFakeKeyEvent(display_, code, down ? True : False, delay);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// The key codes the session's keyboard map binds to no symbol at all, from
// the lowest.
inline std::vector<KeyCode> keyCodesBoundToNothing(Display* display) {
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  std::vector<KeyCode> free;
  for (int code = first; code <= last; ++code) {
    int width = 0;
    KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(code), 1, &width);
    if (symbols == nullptr) continue;
    if (std::all_of(symbols, symbols + width, [](KeySym symbol) { return symbol == NoSymbol; }))
      free.push_back(static_cast<KeyCode>(code));
    XFree(symbols);
  }
  return free;
}

}  // namespace VelunorAgent::Linux::tests
