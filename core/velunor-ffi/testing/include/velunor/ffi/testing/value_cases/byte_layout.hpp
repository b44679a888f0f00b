#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// The bytes of the boundary's values, written once for both of its sides.
// A family's list of cases (each_case) holds each value once too, in its
// neutral form (neutral_values.hpp): the core's value tests and the shell's
// each make their own value from it and check their own conversion against
// the bytes. Where a family has no such list, each side builds its own
// values.
namespace velunor::ffi::value_cases {

using Bytes = std::vector<std::uint8_t>;

// Concatenated byte groups, to write golden bytes as the layout reads.
inline Bytes bytes(std::initializer_list<Bytes> groups) {
  Bytes out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// A string's bytes: its 32-bit length, then its UTF-8.
inline Bytes text(std::string_view value) {
  const auto size = static_cast<std::uint32_t>(value.size());
  Bytes out{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// A signed 64-bit integer's eight bytes.
inline Bytes i64(std::int64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

// An absent optional, and an empty string or sequence.
inline const Bytes absent{0};
inline const Bytes empty{0, 0, 0, 0};

// Bytes a read must refuse, and how each side names the refusal. Where one
// side reads the bytes after all, its text is that side's word for a read
// that succeeded: "lifted" for the core, "read" for the shell.
struct RefusedRead {
  Bytes bytes;
  std::string_view core;
  std::string_view shell;
};

// A refused read in a table that mixes value types: `type` names the type
// both sides read the bytes as.
struct TypedRefusal {
  std::string_view type;
  Bytes bytes;
  std::string_view core;
  std::string_view shell;
};

// The two sides' words for the same refusals.
namespace refusal {
inline constexpr std::string_view shell_bad_case = "Raw enum value doesn't match any cases";
inline constexpr std::string_view shell_past_end = "Reading the requested value would read past the end of the buffer";
inline constexpr std::string_view shell_left_over = "The buffer still has data after lifting its containing value";
inline constexpr std::string_view shell_bad_option = "Unexpected optional tag; should be 0 or 1";
inline constexpr std::string_view core_left_over_one = "junk data left in buffer after lifting (count: 1)";
inline constexpr std::string_view core_short_by_four = "not enough bytes remaining in buffer (0 < 4)";
inline constexpr std::string_view core_bad_bool = "unexpected byte for Boolean";
inline constexpr std::string_view core_bad_option = "unexpected tag byte for Option";
}  // namespace refusal

}  // namespace velunor::ffi::value_cases
