#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::json::canonical {

// The canonical text of a value: compact JSON.stringify form, numbers and
// strings in their ECMAScript forms, object members in ECMAScript property
// order (array-index keys ascending, then the other keys as the object holds
// them; never sorted by text). Integers are written through their binary64
// value. Never fails: non-finite numbers become null.
std::string serialize(const JsonValue& value);

// Appends the canonical text of the value to the buffer.
void write(const JsonValue& value, std::string& out);

// Padded standard base64 (RFC 4648 section 4), no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Unpadded base64url (RFC 4648 section 5).
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);

// Lenient base64url decoding: both alphabets may be mixed, "=" padding is
// optional (complete or not), left-over bits need not be zero. Absent for a
// character outside the alphabets, a length of the form 4m+1, more than two
// "=" or "=" anywhere but at the end.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

// The SHA-256 digest of the bytes as unpadded base64url: 43 characters.
std::string sha256_base64url(std::span<const std::uint8_t> bytes);
std::string sha256_base64url(std::string_view bytes);

}  // namespace velunor::protocol::json::canonical
