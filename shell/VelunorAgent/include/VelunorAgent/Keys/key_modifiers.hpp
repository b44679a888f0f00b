#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace VelunorAgent {

// The generic modifiers of a key event, one bit each, without the side of
// the keyboard they came from.
class KeyModifiers {
 public:
  using RawValue = std::uint8_t;

  static const KeyModifiers command;
  static const KeyModifiers option;
  static const KeyModifiers control;
  static const KeyModifiers shift;
  static const KeyModifiers function;

  constexpr KeyModifiers() = default;
  constexpr explicit KeyModifiers(RawValue raw) : raw_(raw) {}
  constexpr KeyModifiers(std::initializer_list<KeyModifiers> members) {
    for (const auto member : members) raw_ |= member.raw_;
  }

  constexpr RawValue rawValue() const noexcept { return raw_; }
  constexpr bool isEmpty() const noexcept { return raw_ == 0; }
  constexpr bool contains(KeyModifiers members) const noexcept { return (raw_ & members.raw_) == members.raw_; }
  constexpr bool isSubset(KeyModifiers of) const noexcept { return (raw_ & ~of.raw_) == 0; }
  constexpr bool isDisjoint(KeyModifiers with) const noexcept { return (raw_ & with.raw_) == 0; }
  constexpr KeyModifiers subtracting(KeyModifiers members) const noexcept {
    return KeyModifiers(static_cast<RawValue>(raw_ & ~members.raw_));
  }

  // Adds the members; true when some of them were not held before.
  constexpr bool insert(KeyModifiers members) noexcept {
    const bool added = !contains(members);
    raw_ |= members.raw_;
    return added;
  }
  // Takes the members out and answers those of them that were present.
  constexpr KeyModifiers remove(KeyModifiers members) noexcept {
    const KeyModifiers present = *this & members;
    raw_ = static_cast<RawValue>(raw_ & ~members.raw_);
    return present;
  }
  // Adds the members and answers those of them that were already present.
  constexpr KeyModifiers update(KeyModifiers members) noexcept {
    const KeyModifiers present = *this & members;
    raw_ |= members.raw_;
    return present;
  }

  friend constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) noexcept {
    return KeyModifiers(static_cast<RawValue>(a.raw_ | b.raw_));
  }
  friend constexpr KeyModifiers operator&(KeyModifiers a, KeyModifiers b) noexcept {
    return KeyModifiers(static_cast<RawValue>(a.raw_ & b.raw_));
  }
  friend constexpr KeyModifiers operator^(KeyModifiers a, KeyModifiers b) noexcept {
    return KeyModifiers(static_cast<RawValue>(a.raw_ ^ b.raw_));
  }
  constexpr KeyModifiers& operator|=(KeyModifiers other) noexcept { return *this = *this | other; }
  constexpr KeyModifiers& operator&=(KeyModifiers other) noexcept { return *this = *this & other; }
  constexpr KeyModifiers& operator^=(KeyModifiers other) noexcept { return *this = *this ^ other; }

  friend constexpr bool operator==(KeyModifiers, KeyModifiers) = default;

 private:
  RawValue raw_ = 0;
};

inline constexpr KeyModifiers KeyModifiers::command(1);
inline constexpr KeyModifiers KeyModifiers::option(2);
inline constexpr KeyModifiers KeyModifiers::control(4);
inline constexpr KeyModifiers KeyModifiers::shift(8);
inline constexpr KeyModifiers KeyModifiers::function(16);

}  // namespace VelunorAgent

template <>
struct std::hash<VelunorAgent::KeyModifiers> {
  std::size_t operator()(VelunorAgent::KeyModifiers modifiers) const noexcept {
    return std::hash<std::uint8_t>{}(modifiers.rawValue());
  }
};
