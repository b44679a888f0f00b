#pragma once

#include <string>
#include <string_view>

namespace VelunorPlatform::Linux {

// The application's id on the desktop, reverse-domain as the desktop's
// launchers and portals need it: the name of its desktop entries
// (`org.velunor.Velunor.desktop`), its windows' application id and class,
// and so the id a launcher starts it under, by which the desktop portal
// knows it.
inline constexpr std::string_view applicationId = "org.velunor.Velunor";
// The name of its desktop entries: the id and ".desktop".
std::string desktopEntryName();

// Where a desktop entry of the application goes: the applications menu of
// the installation, or the user's autostart folder as the login item.
enum class DesktopEntryUse { applications, autostart };

// The application's desktop entry, one text for both uses so that the two
// never disagree on its name, icon or program; `exec` is the Exec key's
// value as it is written. Launch at login stays the user's choice: the
// menu's entry tells session managers not to start it by itself.
std::string applicationDesktopEntry(std::string_view exec, DesktopEntryUse use);

}  // namespace VelunorPlatform::Linux
