#pragma once

#include <algorithm>
#include <string_view>

namespace velunor::session {

// Equal when only ASCII letter case differs: how bundle identifiers and
// application names are matched.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace velunor::session
