#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velunor::client::reliability {

// The case of a generated enumeration whose wire literal is exactly the text
// (case-sensitive), or none.
template <typename Enumeration>
std::optional<Enumeration> literal_case(std::string_view text) noexcept {
  for (std::size_t i = 0; i < Enumeration::case_count; ++i) {
    const Enumeration candidate{static_cast<typename Enumeration::Case>(i)};
    if (candidate.literal() == text) return candidate;
  }
  return std::nullopt;
}

}  // namespace velunor::client::reliability
