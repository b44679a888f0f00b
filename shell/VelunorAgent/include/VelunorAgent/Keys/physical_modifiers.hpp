#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace VelunorAgent {

// The left and right modifier keys an event reports as down: the device bits
// of its flags.
class PhysicalModifiers {
 public:
  using RawValue = std::uint32_t;

  static const PhysicalModifiers leftControl;
  static const PhysicalModifiers leftShift;
  static const PhysicalModifiers rightShift;
  static const PhysicalModifiers leftCommand;
  static const PhysicalModifiers rightCommand;
  static const PhysicalModifiers leftOption;
  static const PhysicalModifiers rightOption;
  static const PhysicalModifiers rightControl;

  // Every device bit there is.
  static constexpr RawValue deviceMask = 0x207f;

  constexpr PhysicalModifiers() = default;
  constexpr explicit PhysicalModifiers(RawValue raw) : raw_(raw) {}

  constexpr RawValue rawValue() const noexcept { return raw_; }
  constexpr bool contains(PhysicalModifiers members) const noexcept { return (raw_ & members.raw_) == members.raw_; }
  // Whether the modifier key with this virtual key code is down. Only the
  // eight keys that have a device bit can answer true: caps lock and fn have
  // none.
  bool contains(std::uint16_t keyCode) const noexcept;
  // The device bit of the modifier key with this virtual key code; none for
  // every other key, caps lock and fn among them.
  static std::optional<PhysicalModifiers> ofKey(std::uint16_t keyCode) noexcept;

  friend constexpr PhysicalModifiers operator|(PhysicalModifiers a, PhysicalModifiers b) noexcept {
    return PhysicalModifiers(a.raw_ | b.raw_);
  }
  friend constexpr bool operator==(PhysicalModifiers, PhysicalModifiers) = default;

 private:
  RawValue raw_ = 0;
};

inline constexpr PhysicalModifiers PhysicalModifiers::leftControl(0x0001);
inline constexpr PhysicalModifiers PhysicalModifiers::leftShift(0x0002);
inline constexpr PhysicalModifiers PhysicalModifiers::rightShift(0x0004);
inline constexpr PhysicalModifiers PhysicalModifiers::leftCommand(0x0008);
inline constexpr PhysicalModifiers PhysicalModifiers::rightCommand(0x0010);
inline constexpr PhysicalModifiers PhysicalModifiers::leftOption(0x0020);
inline constexpr PhysicalModifiers PhysicalModifiers::rightOption(0x0040);
inline constexpr PhysicalModifiers PhysicalModifiers::rightControl(0x2000);

}  // namespace VelunorAgent

template <>
struct std::hash<VelunorAgent::PhysicalModifiers> {
  std::size_t operator()(VelunorAgent::PhysicalModifiers modifiers) const noexcept {
    return std::hash<std::uint32_t>{}(modifiers.rawValue());
  }
};
