#pragma once

#include <expected>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux::testing {

// The person at the session's keyboard and pointer, through XTest: what
// they do reaches whichever window the X server gives it, as a real
// keyboard's and mouse's events do.
class SessionUser {
 public:
  // The named display; empty for $DISPLAY. Fails when there is no server
  // or it lacks XTest.
  static std::expected<std::unique_ptr<SessionUser>, std::string> connect(const std::string& display);
  ~SessionUser();
  SessionUser(const SessionUser&) = delete;
  SessionUser& operator=(const SessionUser&) = delete;

  // A key by its keysym's name ("Alt_R", "Return"); false when the keyboard
  // has no key for it.
  bool key(std::string_view keysym, bool down);
  bool press(std::string_view keysym) { return key(keysym, true) && key(keysym, false); }
  // Types printable ASCII, with Shift where the layout wants it.
  bool type(std::string_view text);
  // A left click at the point of the screen.
  void click(int x, int y);
  // Where the top-level window of that process with that title is on the
  // screen; none when it has no such window mapped.
  std::optional<std::pair<int, int>> windowOrigin(pid_t pid, std::string_view title);
  // What a window manager does when the person clicks into a window: it
  // comes to the front, takes the keyboard and is named the active window.
  // A session of its own has no window manager, so it is done here; on a
  // desktop with one, the manager is asked to. False when the process has
  // no such window mapped.
  bool activate(pid_t pid, std::string_view title);

 private:
  struct State;
  explicit SessionUser(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux::testing
