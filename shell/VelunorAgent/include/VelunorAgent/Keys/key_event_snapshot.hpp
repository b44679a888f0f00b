#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Keys/physical_modifiers.hpp"

namespace VelunorAgent {

// One key event as every matcher sees it.
struct KeyEventSnapshot {
  enum class Kind { modifierChanged, keyDown, keyUp };

  Kind kind = Kind::keyDown;
  std::uint16_t keyCode = 0;
  // For a modifier change: the modifiers after the key went up or down.
  KeyModifiers modifiers;
  std::optional<PhysicalModifiers> physicalModifiers;
  // Always false for a modifier change.
  bool isRepeat = false;

  // The snapshot of one key of a keyboard that reports every key going
  // down and up, its modifier keys too (a PC keyboard's raw keys): a
  // modifier key's change is a modifier change; any other key's is a key down
  // or up, a repeat when `again` (a press of a key already down).
  // `modifiers` and `physical` are those held after the change.
  static KeyEventSnapshot ofKey(std::uint16_t keyCode, bool isModifier, bool press, bool again, KeyModifiers modifiers,
                                std::optional<PhysicalModifiers> physical) noexcept;

  friend bool operator==(const KeyEventSnapshot&, const KeyEventSnapshot&) = default;
};

// Answers true to keep the event from the application it was going to.
// Runs on the main thread.
using KeySnapshotHandler = std::function<bool(const KeyEventSnapshot&)>;

}  // namespace VelunorAgent
