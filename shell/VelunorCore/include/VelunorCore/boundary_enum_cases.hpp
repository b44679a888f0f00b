#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The cases of a payload-free enum of the binding, in tag order, with the
// names they are recorded under. Each generated enum specialises
// BoundaryEnumCases; code that forms a case from a name of its own reads
// them through allCases and caseName, or finds a case by name with
// caseNamed.
namespace VelunorCore {

template <typename E>
struct BoundaryEnumCases;

// Every case of `E`, in tag order.
template <typename E>
constexpr const auto& allCases() noexcept {
  return BoundaryEnumCases<E>::all;
}

// The case's own name, as the definition spells it.
template <typename E>
constexpr std::string_view caseName(E value) noexcept {
  const auto& all = BoundaryEnumCases<E>::all;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == value) return BoundaryEnumCases<E>::names[i];
  }
  return {};
}

namespace detail {

constexpr char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `a` and `b` are equal once their dots are dropped and their ASCII
// letters folded to lower case.
constexpr bool sameNameApartFromDots(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    while (i < a.size() && a[i] == '.') ++i;
    while (j < b.size() && b[j] == '.') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (asciiLower(a[i]) != asciiLower(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace detail

// The first case of `E`, in tag order, whose name equals `name` regardless
// of dots and of the case of ASCII letters: how the shell forms a value of a
// vocabulary from a name of its own ("failed.secureTarget", a hold key's raw
// name), since the orders and lengths of its own enums differ from the
// vocabulary's. Names are ASCII: an empty name, or one holding any byte
// outside ASCII, names no case, and no locale decides what a letter is.
template <typename E>
constexpr std::optional<E> caseNamed(std::string_view name) noexcept {
  if (name.empty()) return std::nullopt;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  const auto& all = BoundaryEnumCases<E>::all;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (detail::sameNameApartFromDots(BoundaryEnumCases<E>::names[i], name)) return all[i];
  }
  return std::nullopt;
}

}  // namespace VelunorCore
