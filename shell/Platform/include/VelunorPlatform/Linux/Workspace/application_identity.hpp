#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux {

// The id by which the shell knows a running program on this desktop, the
// same whoever asks (the accessibility tree, the workspace): the id of the
// program's desktop file where it is known, else its executable's name. The
// desktop file is known from the program's toolkit (`toolkitId`, for the
// callers that can ask it) or else from the launcher that started it, which
// names the file in the process's environment. None when neither is known
// and the executable cannot be read (another user's process).
std::optional<std::string> applicationIdentifier(std::int32_t pid,
                                                 std::optional<std::string_view> toolkitId = std::nullopt);

// The desktop file the launcher started the process from (its path), where
// the launcher says so for that very process and not for an ancestor.
std::optional<std::string> launchedDesktopFile(std::int32_t pid);

// The name of the program a process runs.
std::optional<std::string> executableName(std::int32_t pid);

// The id of the desktop file at a path, without ".desktop": its path below
// an applications folder of the data folders with "/" as "-", else its file
// name.
std::string desktopFileId(std::string_view path);

}  // namespace VelunorPlatform::Linux
