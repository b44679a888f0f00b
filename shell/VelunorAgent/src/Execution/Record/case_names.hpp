#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

// The text-valued vocabularies of the executors: each case's raw value is
// its name, and a text that names no case gives none.
namespace VelunorAgent::caseNames {

template <typename Case, std::size_t N>
using Names = std::array<std::pair<Case, std::string_view>, N>;

template <typename Case, std::size_t N>
std::string_view nameOf(const Names<Case, N>& names, Case value) noexcept {
  for (const auto& [known, name] : names)
    if (known == value) return name;
  return {};
}

template <typename Case, std::size_t N>
std::optional<Case> caseOf(const Names<Case, N>& names, std::string_view raw) noexcept {
  for (const auto& [known, name] : names)
    if (name == raw) return known;
  return std::nullopt;
}

}  // namespace VelunorAgent::caseNames
