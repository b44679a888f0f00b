#include "VelunorPlatform/Linux/common/Workspace/desktop_settings.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace VelunorPlatform::Linux {

namespace {

// The settings links the application opens, each with the panel of GNOME's
// and of KDE's settings app that holds the same setting.
struct Panel {
  std::string_view link;
  std::string_view gnome;
  std::string_view kde;
};

constexpr std::array<Panel, 3> kPanels{{
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", "microphone", "kcm_pulseaudio"},
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "universal-access", "kcm_access"},
    {"x-apple.systempreferences:com.apple.Keyboard-Settings.extension", "keyboard", "kcm_keys"},
}};

const Panel* panelOf(std::string_view link) {
  for (const auto& panel : kPanels)
    if (panel.link == link) return &panel;
  return nullptr;
}

bool names(std::string_view list, std::string_view desktop) {
  while (!list.empty()) {
    const auto colon = list.find(':');
    if (list.substr(0, colon) == desktop) return true;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace

DesktopSettingsApp desktopSettingsApp(std::string_view currentDesktop,
                                      const std::function<bool(std::string_view program)>& installed) {
  if (names(currentDesktop, "GNOME") && installed("gnome-control-center")) return DesktopSettingsApp::gnome;
  if (names(currentDesktop, "KDE") && installed("systemsettings")) return DesktopSettingsApp::kde;
  return DesktopSettingsApp::none;
}

DesktopSettingsApp sessionSettingsApp() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktopSettingsApp(desktop == nullptr ? "" : desktop, [](std::string_view program) {
    gchar* found = g_find_program_in_path(std::string(program).c_str());
    const bool present = found != nullptr;
    g_free(found);
    return present;
  });
}

std::optional<std::vector<std::string>> settingsPanelCommand(DesktopSettingsApp app, std::string_view link) {
  const Panel* panel = panelOf(link);
  if (panel == nullptr) return std::nullopt;
  switch (app) {
    case DesktopSettingsApp::gnome:
      return std::vector<std::string>{"gnome-control-center", std::string(panel->gnome)};
    case DesktopSettingsApp::kde:
      return std::vector<std::string>{"systemsettings", std::string(panel->kde)};
    case DesktopSettingsApp::none:
      break;
  }
  return std::nullopt;
}

bool isSettingsLink(std::string_view link) { return panelOf(link) != nullptr; }

bool startDetached(const std::vector<std::string>& command) {
  if (command.empty()) return false;
  std::vector<gchar*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& part : command) argv.push_back(const_cast<gchar*>(part.c_str()));
  argv.push_back(nullptr);
  GlibError error;
  const gboolean started = g_spawn_async(nullptr, argv.data(), nullptr,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                                         nullptr, nullptr, nullptr, error.out());
  if (started == FALSE) error.report("Opening the desktop's settings");
  return started != FALSE;
}

}  // namespace VelunorPlatform::Linux
