#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux::testing {

class DesktopSession;

// A window as sway's tree lists it: its title and the box its surface
// fills on the output, in the output's pixels, without sway's border.
struct SwayWindow {
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool focused = false;
  // Shown on every workspace; floating above the tiled windows.
  bool sticky = false;
  bool floating = false;
  // The size of sway's whole layout, which the box is in.
  int layoutWidth = 0;
  int layoutHeight = 0;
};

// The shown top-level window of that process with that title (any title
// when empty), asked of the session's sway over its IPC socket; none when
// it lists no such window. Fails when sway does not answer.
std::expected<std::optional<SwayWindow>, std::string> swayWindow(const DesktopSession& session, pid_t pid,
                                                                 std::string_view title);
// Runs one of sway's commands (several, separated by ";") as its IPC
// socket takes them; fails when sway refuses one.
std::expected<void, std::string> swayCommand(const DesktopSession& session, const std::string& command);

}  // namespace VelunorPlatform::Linux::testing
