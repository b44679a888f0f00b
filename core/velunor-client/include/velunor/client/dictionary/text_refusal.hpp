#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "velunor/protocol/generated/api_error.hpp"

namespace velunor::client::dictionary {

// Why a text the user typed cannot be used: a dictionary phrase, a snippet's
// trigger or expansion.
struct TextRefusal {
  enum class Kind : std::uint8_t {
    // Nothing is left after trimming.
    Empty,
    // The text holds a control character.
    ControlCharacters,
    // The text exceeds `limit`.
    TooLong,
    // Any other reason.
    Invalid,
  };
  Kind kind = Kind::Invalid;
  // The limit exceeded; 0 for every other kind.
  std::uint64_t limit = 0;

  static TextRefusal empty() noexcept { return {Kind::Empty, 0}; }
  static TextRefusal control_characters() noexcept { return {Kind::ControlCharacters, 0}; }
  static TextRefusal too_long(std::uint64_t limit) noexcept { return {Kind::TooLong, limit}; }
  static TextRefusal invalid() noexcept { return {Kind::Invalid, 0}; }

  friend bool operator==(const TextRefusal&, const TextRefusal&) = default;
  // Empty, ControlCharacters, TooLong(64), Invalid
  friend std::ostream& operator<<(std::ostream& out, const TextRefusal& refusal);
};

// The server's refusal of the request member at `field` (a ValidationFailed
// body at exactly that field path), as the refusal of the text the user
// typed for it; none for any other error or field. "required" and "tooShort"
// are Empty, "tooLong" is TooLong with `limit`, the rest Invalid.
std::optional<TextRefusal> refusal_at(const protocol::generated::ApiError& error, std::string_view field,
                                      std::uint64_t limit);

}  // namespace velunor::client::dictionary
