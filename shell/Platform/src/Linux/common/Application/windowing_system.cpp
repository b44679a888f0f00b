#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"

#include <cstdlib>

namespace VelunorPlatform::Linux {

namespace {

std::optional<std::string> nonEmpty(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool named(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

SessionVariables SessionVariables::ofThisProcess() {
  return {nonEmpty("XDG_SESSION_TYPE"), nonEmpty("WAYLAND_DISPLAY"), nonEmpty("DISPLAY"), nonEmpty("XDG_RUNTIME_DIR")};
}

std::expected<WindowingSystem, std::string> chooseWindowingSystem(std::optional<std::string_view> forced,
                                                                  const SessionVariables& session) {
  const auto x11 = [&]() -> std::expected<WindowingSystem, std::string> {
    if (!named(session.display)) return std::unexpected("needs an X11 session (DISPLAY is not set)");
    return WindowingSystem::x11;
  };
  const auto wayland = [&]() -> std::expected<WindowingSystem, std::string> {
    if (!waylandSocket(session))
      return std::unexpected("needs a Wayland session (neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set)");
    return WindowingSystem::wayland;
  };
  if (forced) {
    if (*forced == "x11") return x11();
    if (*forced == "wayland") return wayland();
    return std::unexpected("--platform takes x11 or wayland, not " + std::string(*forced));
  }
  if (session.sessionType == "wayland" && waylandSocket(session)) return WindowingSystem::wayland;
  if (session.sessionType == "x11" && named(session.display)) return WindowingSystem::x11;
  if (named(session.waylandDisplay)) return wayland();
  if (named(session.display)) return x11();
  return std::unexpected("needs an X11 or Wayland session (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

std::optional<std::filesystem::path> waylandSocket(const SessionVariables& session) {
  const std::filesystem::path name = named(session.waylandDisplay) ? *session.waylandDisplay : "wayland-0";
  if (name.is_absolute()) return name;
  if (!named(session.runtimeDirectory)) return std::nullopt;
  return std::filesystem::path(*session.runtimeDirectory) / name;
}

}  // namespace VelunorPlatform::Linux
