#pragma once

#include "VelunorCore/one_of.hpp"

// The members OneOf declares, for the one source of each generated value
// that instantiates them (`template struct OneOf<...>;`).
namespace VelunorCore {

template <typename... Cases>
OneOf<Cases...>::OneOf()
  requires std::is_default_constructible_v<Variant>
= default;

template <typename... Cases>
OneOf<Cases...>::OneOf(const OneOf& other) = default;

template <typename... Cases>
OneOf<Cases...>::OneOf(OneOf&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>) = default;

template <typename... Cases>
OneOf<Cases...>& OneOf<Cases...>::operator=(const OneOf& other) = default;

template <typename... Cases>
OneOf<Cases...>& OneOf<Cases...>::operator=(OneOf&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>) =
    default;

template <typename... Cases>
OneOf<Cases...>::~OneOf() = default;

template <typename... Cases>
bool OneOf<Cases...>::operator==(const OneOf& other) const {
  return static_cast<const Variant&>(*this) == static_cast<const Variant&>(other);
}

}  // namespace VelunorCore
