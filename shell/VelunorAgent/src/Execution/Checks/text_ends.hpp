#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Unicode scalars at either end of a UTF-8 text, which decide how an
// inserted text joins the text around it.
namespace VelunorAgent::textEnds {

inline bool isContinuation(char byte) noexcept { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The last `count` scalars, fewer when the text is shorter.
inline std::string last(std::string_view text, int count) {
  auto start = text.size();
  for (int scalars = 0; scalars < count && start > 0; ++scalars) {
    --start;
    while (start > 0 && isContinuation(text[start])) --start;
  }
  return std::string(text.substr(start));
}

// The first `count` scalars, fewer when the text is shorter.
inline std::string first(std::string_view text, int count) {
  std::size_t end = 0;
  for (int scalars = 0; scalars < count && end < text.size(); ++scalars) {
    ++end;
    while (end < text.size() && isContinuation(text[end])) ++end;
  }
  return std::string(text.substr(0, end));
}

}  // namespace VelunorAgent::textEnds
