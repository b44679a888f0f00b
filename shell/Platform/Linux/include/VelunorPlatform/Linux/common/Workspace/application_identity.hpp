#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The application id in the reverse-DNS form the rest of the system names
// applications by (letters, digits and hyphens in two or more parts, at most
// 255 characters): a desktop file id of that form as it is; any other id
// (an executable's name, a desktop file id such as "firefox-esr") as a part
// of "linux.", its other characters as hyphens. None when nothing of it can
// be kept.
std::optional<std::string> bundleIdentifierOf(std::string_view applicationId);

// The application ids a bundle identifier of `bundleIdentifierOf` may stand
// for, the likeliest first: the identifier itself, then, for one under
// "linux.", the part after it.
std::vector<std::string> applicationIdsOf(std::string_view bundleIdentifier);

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
