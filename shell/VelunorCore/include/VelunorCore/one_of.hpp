#pragma once

#include <cstddef>
#include <type_traits>
#include <variant>

namespace VelunorCore {

// The case a generated value holds: a std::variant of its case structs.
// Copying, moving, comparing or destroying a std::variant instantiates
// constructors and accessors for every case, through every level of its
// recursive storage, in each unit that does it: thousands of functions for
// the larger intents. OneOf declares those members only; each generated
// value's source instantiates them once (one_of_members.hpp), and every
// other unit calls them. Everything else is the std::variant's own.
template <typename... Cases>
struct OneOf : std::variant<Cases...> {
  using Variant = std::variant<Cases...>;
  using Variant::Variant;
  using Variant::operator=;

  OneOf()
    requires std::is_default_constructible_v<Variant>;
  OneOf(const OneOf& other);
  OneOf(OneOf&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>);
  OneOf& operator=(const OneOf& other);
  OneOf& operator=(OneOf&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>);
  ~OneOf();

  bool operator==(const OneOf& other) const;
};

}  // namespace VelunorCore

// A OneOf has the cases of its variant.
template <typename... Cases>
struct std::variant_size<VelunorCore::OneOf<Cases...>> : std::integral_constant<std::size_t, sizeof...(Cases)> {};

template <std::size_t I, typename... Cases>
struct std::variant_alternative<I, VelunorCore::OneOf<Cases...>> : std::variant_alternative<I, std::variant<Cases...>> {
};
