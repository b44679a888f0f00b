#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <variant>

namespace velunor::protocol {

// The case a generated value holds: a std::variant of its case structs.
// Copying, moving, comparing or destroying a std::variant instantiates
// constructors and accessors for every case, through every level of its
// recursive storage, in each unit that does it: thousands of functions for
// the larger intents, compiled again in every test and library unit that
// handles one. OneOf declares those members only; each generated family's
// value source instantiates them once (one_of_members.hpp), and every other
// unit calls them. Everything else is the std::variant's own, so the values
// stay aggregates and std::visit, std::get and std::holds_alternative work
// on it as on the variant.
template <typename... Cases>
struct OneOf : std::variant<Cases...> {
  using Variant = std::variant<Cases...>;
  using Variant::Variant;
  using Variant::operator=;

  // Each member exists as the variant's does: `template struct OneOf<...>;`
  // then compiles only those its cases allow (a case list that cannot be
  // copied or compared gets no copy or comparison).
  OneOf()
    requires std::is_default_constructible_v<Variant>;
  OneOf(const OneOf& other)
    requires std::is_copy_constructible_v<Variant>;
  OneOf(OneOf&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>)
    requires std::is_move_constructible_v<Variant>;
  OneOf& operator=(const OneOf& other)
    requires std::is_copy_assignable_v<Variant>;
  OneOf& operator=(OneOf&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>)
    requires std::is_move_assignable_v<Variant>;
  ~OneOf();

  bool operator==(const OneOf& other) const
    requires(std::equality_comparable<Cases> && ...);
};

}  // namespace velunor::protocol

// A OneOf has the cases of its variant.
template <typename... Cases>
struct std::variant_size<velunor::protocol::OneOf<Cases...>> : std::integral_constant<std::size_t, sizeof...(Cases)> {};

template <std::size_t I, typename... Cases>
struct std::variant_alternative<I, velunor::protocol::OneOf<Cases...>>
    : std::variant_alternative<I, std::variant<Cases...>> {};
