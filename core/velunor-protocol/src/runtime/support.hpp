#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velunor::protocol::runtime {

// Whether the UTF-16 units equal the UTF-16 encoding of the UTF-8 text,
// without allocating for ASCII text.
bool units_equal(std::u16string_view units, std::string_view text);

// The number as a signed 64-bit integer when it is integral and within
// -2^63 <= n < 2^63; none otherwise (NaN included).
std::optional<std::int64_t> exact_int64(double number) noexcept;

}  // namespace velunor::protocol::runtime
