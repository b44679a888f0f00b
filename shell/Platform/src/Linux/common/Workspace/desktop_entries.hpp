#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace VelunorPlatform::Linux
