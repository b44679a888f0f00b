#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The cases of a payload-free enum of the binding, in tag order, with the
// names they are recorded under. Each generated enum specialises
// BoundaryEnumCases; code that forms a case from a name of its own reads
// them through allCases and caseName.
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

}  // namespace VelunorCore
