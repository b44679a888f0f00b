#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform::Linux {

// The desktop's own settings app, as the session names its desktop
// (XDG_CURRENT_DESKTOP) and the app is installed: GNOME's Settings
// (gnome-control-center) or KDE's (systemsettings). Other desktops have no
// settings app Velunor knows how to open at a panel.
enum class DesktopSettingsApp { gnome, kde, none };

// `currentDesktop` is the colon-separated list of XDG_CURRENT_DESKTOP;
// `installed` answers whether a program of that name is on the PATH.
DesktopSettingsApp desktopSettingsApp(std::string_view currentDesktop,
                                      const std::function<bool(std::string_view program)>& installed);
// The same for this session.
DesktopSettingsApp sessionSettingsApp();

// The command that opens the panel a settings link names, in that app; none
// for a link that names no settings panel, or where there is no app.
//   microphone:    GNOME's Privacy → Microphone (`gnome-control-center microphone`),
//                  KDE's Audio (`systemsettings kcm_pulseaudio`);
//   accessibility: GNOME's Accessibility (`gnome-control-center universal-access`),
//                  KDE's Accessibility (`systemsettings kcm_access`);
//   keyboard:      GNOME's Keyboard (`gnome-control-center keyboard`),
//                  KDE's Shortcuts (`systemsettings kcm_keys`).
std::optional<std::vector<std::string>> settingsPanelCommand(DesktopSettingsApp app, std::string_view link);

// Whether the link is one of the settings links above, whatever the app.
bool isSettingsLink(std::string_view link);

// Starts the command directly, never through a shell; whether it started.
bool startDetached(const std::vector<std::string>& command);

}  // namespace VelunorPlatform::Linux
