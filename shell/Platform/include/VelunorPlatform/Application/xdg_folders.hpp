#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform {

// The user's base folders of the XDG rules, each with its variable and its
// place below the home folder: configuration ($XDG_CONFIG_HOME,
// ~/.config), data ($XDG_DATA_HOME, ~/.local/share), state
// ($XDG_STATE_HOME, ~/.local/state) and caches ($XDG_CACHE_HOME, ~/.cache).
enum class XdgFolder { config, data, state, cache };

// The folder the variable names when it is absolute, else the one below an
// absolute HOME, else none: a relative value is not a place.
std::optional<std::filesystem::path> xdgFolder(const ProcessEnvironment& environment, XdgFolder folder);

// The application's own folder inside one of them.
inline constexpr std::string_view applicationFolderName = "velunor";
std::optional<std::filesystem::path> applicationFolder(const ProcessEnvironment& environment, XdgFolder folder);

// A path that a configuration gives for one of the user's files: "~/" at
// its start stands for the home folder and "$XDG_DATA_HOME/" for the data
// folder (with its fallback); any other value is the path as it is. None
// when the folder it starts with is not known.
std::optional<std::string> userFilePath(std::string_view value, const ProcessEnvironment& environment);

// The user's preferences, `defaults` in the application's configuration
// folder (the working folder's `velunor/` when the user has none). The
// first time, a file left in a former place, `NAME/defaults` in the data
// folder for the first of the names that has one, is moved there, so
// nothing set is lost; a file at a former place is never read again once
// one is here.
std::filesystem::path userDefaultsFile(const ProcessEnvironment& environment,
                                       std::span<const std::string_view> formerFolderNames);

}  // namespace VelunorPlatform
