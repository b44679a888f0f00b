#pragma once

#include <expected>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux::testing {

class DesktopSession;

// The person at the session's keyboard and pointer: what they do reaches
// whichever window the desktop gives it, as a real keyboard's and mouse's
// events do. On an X server through XTest; in a kwin session through
// kwin's synthetic input, which kwin handles as a device of its own seat
// (its shortcuts included); in sway's through a virtual keyboard of its
// own on sway's seat, and sway's commands for the pointer and the focus.
class SessionUser {
 public:
  // The named X display; empty for $DISPLAY. Fails when there is no server
  // or it lacks XTest.
  static std::expected<std::unique_ptr<SessionUser>, std::string> connect(const std::string& display);
  // The session's own person: on its X server, or on its compositor where
  // that offers synthetic input (kwin, sway); fails on a compositor that
  // offers none.
  static std::expected<std::unique_ptr<SessionUser>, std::string> connect(const DesktopSession& session);
  virtual ~SessionUser() = default;
  SessionUser(const SessionUser&) = delete;
  SessionUser& operator=(const SessionUser&) = delete;

  // A key by its keysym's name ("Alt_R", "Return"); false when the keyboard
  // has no key for it.
  virtual bool key(std::string_view keysym, bool down) = 0;
  bool press(std::string_view keysym) { return key(keysym, true) && key(keysym, false); }
  // Types printable ASCII, with Shift where the layout wants it.
  virtual bool type(std::string_view text) = 0;
  // A left click at the point (x, y) of the top-level window of that
  // process with that title; false when it has no such window mapped, and
  // false on kwin, which tells no client where a window is: there the
  // person acts on a control through its accessible action. sway's tree
  // says where the window is.
  virtual bool click(pid_t pid, std::string_view title, int x, int y) = 0;
  // What a window manager does when the person clicks into a window: it
  // comes to the front, takes the keyboard and is named the active window.
  // A session of its own has no window manager, so it is done here; on a
  // desktop with one, the manager is asked to. False when the process has
  // no such window mapped. kwin, which lets no client ask for another's
  // activation, is asked through a script of its own, as its task switcher
  // does; sway with its focus command.
  virtual bool activate(pid_t pid, std::string_view title) = 0;

 protected:
  SessionUser() = default;
};

}  // namespace VelunorPlatform::Linux::testing
