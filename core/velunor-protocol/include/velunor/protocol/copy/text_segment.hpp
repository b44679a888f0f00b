#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace velunor::protocol::copy {

// One run of display text: plain text, or the name of a key, which the shell
// shows with emphasis. Screen states carry lists of them.
struct TextSegment {
  enum class Kind : std::uint8_t { text, key };

  Kind kind = Kind::text;
  std::string value;

  static TextSegment text(std::string value) { return {Kind::text, std::move(value)}; }
  static TextSegment key(std::string value) { return {Kind::key, std::move(value)}; }

  // text("Hold ") or key("fn")
  std::string debug() const;

  friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

std::ostream& operator<<(std::ostream& out, const TextSegment& segment);

}  // namespace velunor::protocol::copy
