#pragma once

#include <string_view>

namespace VelunorPlatform::Linux {

// Writes all of the text to the descriptor, again after an interrupted
// call; answers 0, or the errno of the write that failed (EIO for one that
// wrote nothing).
int writeAll(int descriptor, std::string_view text);

}  // namespace VelunorPlatform::Linux
