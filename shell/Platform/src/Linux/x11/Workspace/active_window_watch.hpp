#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/common/Workspace/active_window.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"

namespace VelunorPlatform::Linux {

// The window manager's active window (the root window's
// _NET_ACTIVE_WINDOW), on an X connection of its own whose events are read
// on the main thread's GLib context. The handler runs there whenever the
// active window becomes one of another process than the last one named.
// Without a window manager that names an active window, nothing is active
// and the handler never runs. Main thread.
class ActiveWindowWatch final : public ActiveWindow {
 public:
  // None when the X server (the named display, or $DISPLAY when the name
  // is empty) does not answer.
  static std::unique_ptr<ActiveWindowWatch> open(const std::string& display, std::function<void()> activated);
  ~ActiveWindowWatch() override;
  ActiveWindowWatch(const ActiveWindowWatch&) = delete;
  ActiveWindowWatch& operator=(const ActiveWindowWatch&) = delete;

  // The active window and the process it names itself of (_NET_WM_PID),
  // asked of the server now; none when no window is active or it names
  // no process.
  std::optional<ProcessWindow> active();
  std::optional<std::int32_t> activePid() override;
  std::optional<WindowNames> windowNames(std::int32_t pid) override;

 private:
  struct State;
  explicit ActiveWindowWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
