#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::json {

// Why a document was refused: one of the scanner's fixed English reasons and
// the byte offset at which it was found.
struct JsonScanError {
  std::string reason;
  std::uint64_t offset = 0;

  friend bool operator==(const JsonScanError&, const JsonScanError&) = default;
};

// Debug form: JsonScanError { reason: "...", offset: N }.
std::ostream& operator<<(std::ostream& out, const JsonScanError& error);

namespace scanner {

// The deepest nesting of arrays and objects that a document may have.
inline constexpr int max_depth = 128;

// Reads the whole input as one JSON document (RFC 8259 over UTF-8 bytes),
// refusing nesting deeper than max_depth, a repeated key within one object and
// strings whose raw bytes are not valid UTF-8. Strings become UTF-16 units; a
// number becomes an Integer only when written without fraction or exponent,
// not as -0, and its binary64 value is integral and inside the int64 range.
std::expected<JsonValue, JsonScanError> parse(std::string_view bytes);
std::expected<JsonValue, JsonScanError> parse(std::span<const std::uint8_t> bytes);

}  // namespace scanner
}  // namespace velunor::protocol::json
