#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "VelunorPlatform/Windows/window.hpp"
#include "VelunorPlatform/Windows/windows.hpp"

namespace VelunorPlatform::Simulated {

// One thing the window server was told about a window.
struct WindowEvent {
  enum class Kind { shown, hidden, framed, becameKey, closed };
  Kind kind = Kind::shown;
  const Window* window = nullptr;
  Rect frame;
  bool display = false;
  bool animate = false;
  friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

// The simulated desktop's window server for this process's own windows: the
// screens the test sets, the windows on screen in front-to-back order, the
// active window, a log of what it was told, and the pointer, which reports
// crossings of tracking areas to their views. Main thread.
class WindowServer final : public Windows {
 public:
  explicit WindowServer(std::vector<Screen> screens = {}) : screens_(std::move(screens)) {}
  ~WindowServer() override;

  std::vector<Screen> screens() const override { return screens_; }
  Window* activeWindow() const override { return key_; }

  void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
  // The visible windows, front first: a higher level in front of a lower,
  // the last shown in front within a level.
  std::vector<const Window*> onScreen() const;
  const std::vector<WindowEvent>& events() const noexcept { return events_; }
  void clearEvents() { events_.clear(); }
  // Told after each event the server records, once it took the event in: a
  // test that waits for a window to show or go wakes as it does. One
  // observer; an empty function removes it.
  void setEventObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  // Moves the pointer to a screen point; each tracking area it entered or
  // left hears it once.
  void movePointer(double x, double y);
  // A click at a screen point: answers whether a view took it (the front
  // window under it is key, or its content view accepts the first mouse).
  bool click(double x, double y);

 private:
  void ordered(Window& window) override;
  void framed(Window& window, bool display, bool animate) override;
  void closed(Window& window) override;
  void removed(Window& window) override;
  bool activationRequested(Window& window) override;

  void record(WindowEvent::Kind kind, const Window& window, bool display = false, bool animate = false);
  // The areas under the pointer now, after a window moved or went.
  void retrack();

  std::vector<Screen> screens_;
  std::vector<Window*> order_;  // visible windows, oldest ordering first
  Window* key_ = nullptr;
  std::vector<WindowEvent> events_;
  std::function<void()> observer_;
  std::optional<std::pair<double, double>> pointer_;
  std::map<const View*, std::weak_ptr<View>> inside_;
};

}  // namespace VelunorPlatform::Simulated
