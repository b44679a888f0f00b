#pragma once

// GoogleTest before Xlib, whose None macro would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <glib.h>

#include <functional>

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
    XTestFakeKeyEvent(display_, code, down ? True : False, delay);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

}  // namespace VelunorAgent::Linux::tests
