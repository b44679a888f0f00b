#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Windows/rect.hpp"
#include "VelunorPlatform/Windows/view.hpp"
#include "VelunorPlatform/Windows/window_constants.hpp"

namespace VelunorPlatform {

class Windows;
class Window;

// A window's colour as the window server composes it, straight sRGB.
struct WindowColour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const WindowColour&, const WindowColour&) = default;
};

// Told of what happens to a window, on the main thread.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual void windowDidBecomeKey(Window&) {}
  virtual void windowDidResignKey(Window&) {}
  virtual void windowWillClose(Window&) {}
};

// How a window is made: its content rectangle in screen points, its style
// bits (WindowStyle), its backing store and whether the window server
// makes it only when it is first shown.
struct WindowSetup {
  Rect content;
  std::uint64_t style = WindowStyle::titled | WindowStyle::closable;
  WindowBacking backing = WindowBacking::buffered;
  bool deferred = false;
};

// One of this process's windows. It keeps what the window server would keep
// about it and tells the server of each change the server acts on
// (ordering, frame, key status). Subclasses decide whether it may become
// key or main. Main thread; the server must outlive the window.
class Window {
 public:
  Window(Windows& server, WindowSetup setup);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const WindowSetup& setup() const noexcept { return setup_; }
  std::uint64_t styleMask() const noexcept { return setup_.style; }
  // The whole window; without a title bar, or with a content view that
  // runs under it, it is the content rectangle.
  const Rect& frame() const noexcept { return frame_; }
  Rect contentRect() const noexcept;
  // Moves and sizes the window; `display` asks for an immediate redraw and
  // `animate` for the server's resize animation.
  void setFrame(Rect frame, bool display, bool animate = false);
  // Sizes the content rectangle, the window's origin kept.
  void setContentSize(double width, double height);
  // Places the window in the middle of the visible frame of the first
  // screen, the primary monitor; without a screen it stays.
  void center();

  // The view that fills the content rectangle.
  const std::shared_ptr<View>& contentView() const noexcept { return content_; }
  void setContentView(std::shared_ptr<View> view);

  // Ordering: a visible window is on screen at its frame.
  bool isVisible() const noexcept { return visible_; }
  // In front of the windows of its level, whether the application is
  // active or not; neither activates the application nor makes it the active
  // window.
  void showWithoutActivating();
  void hide();
  // Shown and made the active window, when it may be active.
  void present();
  // Makes it the active window when it may be active; answers whether it is.
  bool makeActive();
  bool isActiveWindow() const noexcept { return key_; }
  // Hidden, the delegate told first. A window released when closed is
  // gone for good; any other is shown again by the next ordering in.
  void close();
  bool isClosed() const noexcept { return closed_; }

  virtual bool canBeActive() const;
  virtual bool canBecomeMain() const;

  // Properties the server reads when it composes and orders windows.
  std::int64_t level = WindowLevel::normal;
  std::uint64_t collectionBehavior = 0;
  bool opaque = true;
  WindowColour backgroundColor{0.93, 0.93, 0.93, 1};
  bool hasShadow = true;
  bool draggableByBackground = false;
  bool releasedWhenClosed = true;
  // Whether the desktop session brings the window back at the next login.
  bool restoredWithSession = true;
  bool skipsTaskbar = false;
  WindowAnimation animationBehavior = WindowAnimation::automatic;
  std::string title;
  WindowTitleVisibility titleVisibility = WindowTitleVisibility::visible;
  bool transparentTitleBar = false;
  // The appearance it draws in ("light", "dark"); absent follows the system.
  std::optional<std::string> appearance;
  // Held weakly: the delegate owns its window, not the other way round.
  std::weak_ptr<WindowDelegate> delegate;

 protected:
  Windows& server() const noexcept { return *server_; }

 private:
  friend class Windows;
  void resignKey();

  Windows* server_;
  WindowSetup setup_;
  Rect frame_;
  std::shared_ptr<View> content_;
  bool visible_ = false;
  bool key_ = false;
  bool closed_ = false;
};

// A floating utility window: these three properties set, a panel may become
// active only when a view in it needs the keyboard, and it stays when the
// application is deactivated unless told to hide.
class Panel : public Window {
 public:
  using Window::Window;
  bool floatingPanel = false;
  bool activeOnlyWhenNeeded = false;
  bool hidesWhenInactive = true;
};

}  // namespace VelunorPlatform
