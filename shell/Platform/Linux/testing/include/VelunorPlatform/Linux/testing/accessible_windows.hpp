#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"

namespace VelunorPlatform::Linux::testing {

// One accessible of another process's windows: its role, name and
// description as a screen reader reads them, the title of the window it is
// in and where it is in that window, and whether it can be used now.
struct AccessibleControl {
  std::string window;
  std::string role;
  std::string name;
  std::string description;
  std::string text;
  // A text's selection in characters; both at the caret while nothing is
  // selected.
  int selectionStart = 0, selectionEnd = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool showing = false;
  bool enabled = false;
  bool focused = false;
  // A window that has the keyboard.
  bool active = false;
  // A switch turned on, a toggle pressed or a choice selected.
  bool chosen = false;
  int centerX() const noexcept { return x + width / 2; }
  int centerY() const noexcept { return y + height / 2; }
};

// Another process's windows as the accessibility bus shows them, read from
// outside as a person's assistive technology reads them. Waits run the
// thread's GLib main context, woken by the bus's events of every
// application. Not for a process's own windows: its loop would wait on
// itself.
class AccessibleWindows {
 public:
  static std::expected<std::unique_ptr<AccessibleWindows>, std::string> watch();
  ~AccessibleWindows();
  AccessibleWindows(const AccessibleWindows&) = delete;
  AccessibleWindows& operator=(const AccessibleWindows&) = delete;

  // How a reading gets what it reads. `kept`: what the accessibility
  // library keeps of the application's tree and states, brought up to date
  // by its events, cheap. `afresh`: asked of the application itself, for a
  // wait on a state whose change event can pass the library's copy by (an
  // older copy would never show the change).
  enum class Reading { kept, afresh };

  // Every accessible of the process's application, depth first; none while
  // it has no application on the bus.
  std::vector<AccessibleControl> controls(pid_t pid, Reading reading = Reading::kept) const;
  // The first showing one with that role and name.
  std::optional<AccessibleControl> named(pid_t pid, const std::string& role, const std::string& name) const;

  // Carries out the own action (a button's click) of the showing control
  // with that role and name, as a person's assistive technology does;
  // false when there is none.
  bool press(pid_t pid, const std::string& role, const std::string& name);

  // Until the condition holds; false at the deadline.
  bool waitUntil(const std::function<bool()>& condition, Deadline deadline);

 private:
  struct State;
  explicit AccessibleWindows(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux::testing
