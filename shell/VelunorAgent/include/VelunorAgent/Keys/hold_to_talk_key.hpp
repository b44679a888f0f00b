#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent {

// A push-to-talk key: a modifier pressed alone, a modifier held with the
// space bar (a chord) or a function key. Its raw value is the name the
// preferences store and the core's hold key carries.
class HoldToTalkKey {
 public:
  enum Case : std::uint8_t {
    fn,
    rightCommand,
    optionSpace,
    rightOption,
    rightControl,
    controlSpace,
    shiftSpace,
    leftCommand,
    leftOption,
    leftControl,
    leftShift,
    rightShift,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    f13,
    f14,
    f15,
    f16,
    f17,
    f18,
    f19,
    f20,
  };
  static constexpr std::size_t caseCount = 32;

  constexpr HoldToTalkKey(Case value) : value_(value) {}

  // The key with exactly this stored name (letter case counts), or none.
  static std::optional<HoldToTalkKey> fromRawValue(std::string_view raw) noexcept;
  // Every key in case order.
  static const std::array<HoldToTalkKey, caseCount>& allCases() noexcept;
  // The keys offered first.
  static const std::array<HoldToTalkKey, 3>& presets() noexcept;

  constexpr Case value() const noexcept { return value_; }
  std::string_view rawValue() const noexcept;
  // The virtual key code of the key; the space bar for the chords.
  std::uint16_t keyCode() const noexcept;
  // The modifier the key itself produces, for the keys that are a modifier.
  std::optional<KeyModifiers> modifier() const noexcept;
  // The modifier held with the space bar, for the chords.
  std::optional<KeyModifiers> spaceModifier() const noexcept;
  constexpr bool isFunctionKey() const noexcept { return value_ >= f1; }
  constexpr bool isChord() const noexcept {
    return value_ == optionSpace || value_ == controlSpace || value_ == shiftSpace;
  }
  // How many non-modifier key presses the gesture contains.
  int keyPresses() const noexcept;
  // "F1" to "F20" for the function keys.
  std::optional<std::string> functionKeyName() const;
  // The last key of a list cannot be taken out of it.
  bool canBeRemoved(std::span<const HoldToTalkKey> configured) const noexcept;

  constexpr bool operator==(const HoldToTalkKey&) const = default;

 private:
  Case value_;
};

}  // namespace VelunorAgent

template <>
struct std::hash<VelunorAgent::HoldToTalkKey> {
  std::size_t operator()(VelunorAgent::HoldToTalkKey key) const noexcept {
    return std::hash<std::string_view>{}(key.rawValue());
  }
};
