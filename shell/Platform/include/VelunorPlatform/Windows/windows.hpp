#pragma once

#include <vector>

#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform {

class Window;

// A display as the window server lists it.
struct Screen {
  Rect frame;
  // The frame without the menu bar and the Dock: where windows may go.
  Rect visibleFrame;
  friend bool operator==(const Screen&, const Screen&) = default;
};

// The window server as this process's windows see it: the screens, in the
// system's order (the first holds the menu bar), and what it is told of the
// windows. Main thread.
class Windows {
 public:
  virtual ~Windows() = default;
  virtual std::vector<Screen> screens() const = 0;
  // The window that receives key events; none while the process has none.
  virtual Window* keyWindow() const = 0;

 protected:
  friend class Window;
  // The window's changes, after the window took them.
  virtual void ordered(Window& window) = 0;
  virtual void framed(Window& window, bool display, bool animate) = 0;
  virtual void closed(Window& window) = 0;
  // The window is destroyed; the server drops every reference to it.
  virtual void removed(Window& window) = 0;
  // Whether the window may become key now; on success the previous key
  // window resigns through `resign`.
  virtual bool keyRequested(Window& window) = 0;
  static void resign(Window& window);
};

}  // namespace VelunorPlatform
