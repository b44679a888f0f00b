#pragma once

#include <string_view>

namespace VelunorPlatform::Linux {

// Opens the link with the desktop's handler for its scheme (its .desktop
// entry, as xdg-open finds it), started directly with the link as one
// argument, never through a shell. False when the text is not an absolute
// URI, or no handler takes it, or the handler could not be started.
bool openURL(std::string_view url);

}  // namespace VelunorPlatform::Linux
