#pragma once

#include <cstdint>

namespace velunor::session::ports {

// A system event that interrupts dictation.
enum class SystemDisruption : std::uint8_t { sleep, sessionResigned };

}  // namespace velunor::session::ports
