#pragma once

#include "velunor/protocol/one_of.hpp"

// The members OneOf declares, for the one unit that compiles them: each
// generated family's source (`template struct OneOf<...>;`, every member its
// cases allow), or a library's case_members.cpp, which names the members
// its programs use one at a time (the macros below): all of them would
// cost more than what the other units save, for long lists of cases that
// are copied but never assigned. That source is a unit of its own: in a
// unit with other sources these definitions would be compiled again for
// every case list those sources use. (Written out rather than defaulted, which
// is the same, since GCC 12 refuses the explicit instantiation of a single
// member defaulted outside its class.)
namespace velunor::protocol {

template <typename... Cases>
OneOf<Cases...>::OneOf()
  requires std::is_default_constructible_v<Variant>
    : Variant() {}

template <typename... Cases>
OneOf<Cases...>::OneOf(const OneOf& other)
  requires std::is_copy_constructible_v<Variant>
    : Variant(static_cast<const Variant&>(other)) {}

template <typename... Cases>
OneOf<Cases...>::OneOf(OneOf&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>)
  requires std::is_move_constructible_v<Variant>
    : Variant(static_cast<Variant&&>(other)) {}

template <typename... Cases>
OneOf<Cases...>& OneOf<Cases...>::operator=(const OneOf& other)
  requires std::is_copy_assignable_v<Variant>
{
  Variant::operator=(static_cast<const Variant&>(other));
  return *this;
}

template <typename... Cases>
OneOf<Cases...>& OneOf<Cases...>::operator=(OneOf&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>)
  requires std::is_move_assignable_v<Variant>
{
  Variant::operator=(static_cast<Variant&&>(other));
  return *this;
}

template <typename... Cases>
OneOf<Cases...>::~OneOf() {}

template <typename... Cases>
bool OneOf<Cases...>::operator==(const OneOf& other) const
  requires(std::equality_comparable<Cases> && ...)
{
  return static_cast<const Variant&>(*this) == static_cast<const Variant&>(other);
}

}  // namespace velunor::protocol

// One member of OneOf<cases...>, compiled in this unit. A member a program
// uses that its library's case_members.cpp does not name is an undefined
// reference to `velunor::protocol::OneOf<...>::member` when it links.
#define VELUNOR_ONE_OF_DEFAULT(...) template velunor::protocol::OneOf<__VA_ARGS__>::OneOf()
#define VELUNOR_ONE_OF_DESTRUCTOR(...) template velunor::protocol::OneOf<__VA_ARGS__>::OneOf::~OneOf()
#define VELUNOR_ONE_OF_COPY(...) template velunor::protocol::OneOf<__VA_ARGS__>::OneOf(const OneOf&)
#define VELUNOR_ONE_OF_MOVE(...) template velunor::protocol::OneOf<__VA_ARGS__>::OneOf(OneOf&&)
#define VELUNOR_ONE_OF_COPY_ASSIGNMENT(...) \
  template velunor::protocol::OneOf<__VA_ARGS__>& velunor::protocol::OneOf<__VA_ARGS__>::operator=(const OneOf&)
#define VELUNOR_ONE_OF_MOVE_ASSIGNMENT(...) \
  template velunor::protocol::OneOf<__VA_ARGS__>& velunor::protocol::OneOf<__VA_ARGS__>::operator=(OneOf&&)
#define VELUNOR_ONE_OF_COMPARISON(...) \
  template bool velunor::protocol::OneOf<__VA_ARGS__>::operator==(const OneOf&) const

// The members most case types use, named together: a type that is moved and
// destroyed, one copied too, and one compared as well.
#define VELUNOR_ONE_OF_MOVABLE(...)       \
  VELUNOR_ONE_OF_DESTRUCTOR(__VA_ARGS__); \
  VELUNOR_ONE_OF_MOVE(__VA_ARGS__)
#define VELUNOR_ONE_OF_COPYABLE(...)   \
  VELUNOR_ONE_OF_MOVABLE(__VA_ARGS__); \
  VELUNOR_ONE_OF_COPY(__VA_ARGS__)
#define VELUNOR_ONE_OF_VALUE(...)       \
  VELUNOR_ONE_OF_COPYABLE(__VA_ARGS__); \
  VELUNOR_ONE_OF_COMPARISON(__VA_ARGS__)
