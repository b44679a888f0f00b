#pragma once

#include <cstdint>

namespace VelunorAgent {

// The screen edge the dictation bar sits at.
enum class BarPosition : std::uint8_t { bottom, top };

}  // namespace VelunorAgent
