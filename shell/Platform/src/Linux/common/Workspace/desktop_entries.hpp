#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Linux/common/Workspace/active_window.hpp"

namespace VelunorPlatform::Linux {

// What a desktop file says of the application it starts.
struct DesktopEntry {
  std::string id;                   // its desktop file id, without ".desktop"
  std::optional<std::string> name;  // in the current locale where translated
};

// The desktop file at the path; none when it is not a small regular file
// holding an application's desktop entry.
std::optional<DesktopEntry> readDesktopEntry(std::string_view path);

// The path of the installed desktop file with this id (without
// ".desktop"), as the desktop's application database finds it.
std::optional<std::string> installedDesktopFile(std::string_view id);

// The installed desktop file a program's window names, as the desktop's
// own docks and switchers match them: the first of its application id,
// its desktop file name and its class, then its instance name, that is
// an installed file's id (as it stands, then in lower case: "Terminator"
// is terminator.desktop), else the file whose StartupWMClass is the
// window's class or instance name. None when no file is named.
std::optional<std::string> desktopFileNamedBy(const WindowNames& names);

}  // namespace VelunorPlatform::Linux
