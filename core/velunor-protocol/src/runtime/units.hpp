#pragma once

#include <string_view>

namespace velunor::protocol::runtime {

// Whether the UTF-16 units equal the UTF-16 encoding of the UTF-8 text,
// without allocating for ASCII text.
bool units_equal(std::u16string_view units, std::string_view text);

}  // namespace velunor::protocol::runtime
