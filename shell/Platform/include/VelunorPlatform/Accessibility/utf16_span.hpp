#pragma once

#include <cstdint>

namespace VelunorPlatform {

// A range of UTF-16 code units, start up to but not including end.
struct UTF16Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const UTF16Span&, const UTF16Span&) = default;
};

// Whether the span is a range of a text: one that starts before the text or
// ends before it starts is none, on every desktop.
constexpr bool isTextRange(UTF16Span range) noexcept { return range.start >= 0 && range.end >= range.start; }

}  // namespace VelunorPlatform
