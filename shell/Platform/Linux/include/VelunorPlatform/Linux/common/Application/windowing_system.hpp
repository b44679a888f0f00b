#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux {

// The windowing systems a Linux session draws its windows with.
enum class WindowingSystem { x11, wayland };

// What a process's environment says about its session.
struct SessionVariables {
  std::optional<std::string> sessionType;       // XDG_SESSION_TYPE
  std::optional<std::string> waylandDisplay;    // WAYLAND_DISPLAY
  std::optional<std::string> display;           // DISPLAY
  std::optional<std::string> runtimeDirectory;  // XDG_RUNTIME_DIR

  static SessionVariables ofThisProcess();
};

// The windowing system to run on: the one named by `forced` ("x11" or
// "wayland") when given, else the session's own. The login manager's
// session type decides where it names one of the two and that one can be
// found (a session type inherited from elsewhere does not); then a Wayland
// compositor's socket (WAYLAND_DISPLAY) wins over an X display, since an X
// server beside a compositor serves only X programs. Fails, with the
// sentence a person reads, when the one chosen cannot be reached by name
// (no DISPLAY for X11) or the option names another system.
std::expected<WindowingSystem, std::string> chooseWindowingSystem(std::optional<std::string_view> forced,
                                                                  const SessionVariables& session);

// The compositor's socket, as its clients find it: WAYLAND_DISPLAY as a
// path when absolute, else in XDG_RUNTIME_DIR ("wayland-0" when unset);
// none without a runtime folder for a relative name.
std::optional<std::filesystem::path> waylandSocket(const SessionVariables& session);

}  // namespace VelunorPlatform::Linux
