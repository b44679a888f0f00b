#pragma once

#include <cstdint>

namespace VelunorPlatform {

// The numeric status the operating system's services answer: 0 for
// success, else a negative code or a four-character code.
using OSStatus = std::int32_t;

}  // namespace VelunorPlatform
