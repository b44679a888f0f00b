#pragma once

#include <cstdint>

namespace velunor::session::ports {

// How a template switch went: the text was swapped, the field changed since
// it was written, or the switch could not be made.
enum class SwitchReply : std::uint8_t { switched, changed, unavailable };

}  // namespace velunor::session::ports
