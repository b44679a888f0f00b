#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace VelunorShellPorts {

// The binary property list (format version 1.0) whose one object is the
// text; nothing for a text that is not plain ASCII, which this small writer
// does not encode.
std::optional<std::vector<std::uint8_t>> binaryPropertyListOfText(std::string_view text);

}  // namespace VelunorShellPorts
