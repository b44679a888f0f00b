#pragma once

#include <vector>

#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform {

class Window;

// A display as the window server lists it.
struct Screen {
  Rect frame;
  // The frame without the desktop's panels: where windows may go.
  Rect visibleFrame;
  friend bool operator==(const Screen&, const Screen&) = default;
};

// The window server as this process's windows see it: the screens, in the
// desktop's order (the first is the primary monitor), and what it is told of the
// windows. Main thread.
class Windows {
 public:
  virtual ~Windows() = default;
  virtual std::vector<Screen> screens() const = 0;
  // The active window, which receives key events; none while the process
  // has none.
  virtual Window* activeWindow() const = 0;

 protected:
  friend class Window;
  // The window's changes, after the window took them.
  virtual void ordered(Window& window) = 0;
  virtual void framed(Window& window, bool display, bool animate) = 0;
  virtual void closed(Window& window) = 0;
  // The window is destroyed; the server drops every reference to it.
  virtual void removed(Window& window) = 0;
  // Whether the window may become the active one now; on success the
  // previous active window resigns through `resign`.
  virtual bool activationRequested(Window& window) = 0;
  static void resign(Window& window);
};

}  // namespace VelunorPlatform
