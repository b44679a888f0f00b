#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velunor::async::identifiers {

// Version-4 UUID text (8-4-4-4-12, lower-case hex) of 16 bytes; the version
// and variant bits are forced, so any 16 bytes give a valid identifier.
std::string uuid_v4_text(const std::array<std::uint8_t, 16>& bytes);

}  // namespace velunor::async::identifiers
