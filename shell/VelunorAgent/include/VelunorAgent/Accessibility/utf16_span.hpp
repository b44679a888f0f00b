#pragma once

#include <cstdint>

namespace VelunorAgent {

// A range of UTF-16 code units, start up to but not including end.
struct UTF16Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const UTF16Span&, const UTF16Span&) = default;
};

}  // namespace VelunorAgent
