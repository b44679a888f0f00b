#pragma once

#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Keys/physical_modifiers.hpp"
#include "VelunorAgent/Linux/common/Keys/pc_keyboard.hpp"

namespace VelunorAgent::Linux {

struct DisplayCloser {
  void operator()(Display* display) const noexcept;
};
// A connection of our own to the X server.
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

// The named display, or $DISPLAY when the name is empty; none when the
// server does not answer.
DisplayConnection openDisplay(const std::string& name);

// The opcode of the server's XInput extension once it speaks version 2.1
// or later to this connection; none without it.
std::optional<int> inputTwoOpcode(Display* display);

// The X key codes of the server's keyboard that its map binds to no key
// symbol at any level and that its modifier map names for no modifier, as
// the server has them now (two round trips): keys that type nothing and
// hold nothing in any program.
std::bitset<256> unboundKeyCodes(Display* display);

// The X key codes the server's modifier map names for a modifier (Shift,
// Control, the Alts, Super...), as the server has them now: one round trip.
std::bitset<256> modifierKeyCodes(Display* display);

// Has the server tell the connection of every change of the keyboard map:
// Xlib then queues a MappingNotify for each, which it does not for a
// client that has asked nothing of the keyboard extension yet (a keymap's
// reading asks it).
void followMappingChanges(Display* display);

// The modifiers a set of keys down holds, and their left and right keys.
struct HeldModifiers {
  KeyModifiers modifiers;
  PhysicalModifiers physical;
};

// Every X key code of the server's keyboard mapping, resolved once through
// the PC keyboard's table; read again when the mapping changes.
class X11Keymap {
 public:
  explicit X11Keymap(Display* display) { reload(display); }
  void reload(Display* display);

  const PcKey& key(std::uint8_t xKeyCode) const noexcept { return keys_[xKeyCode]; }
  // The first X key code that means the key, 0 when the keyboard has none.
  std::uint8_t xKeyCodeOf(std::uint16_t keyCode) const noexcept;
  // What the keys down (one bit per X key code, as the server's keymap
  // query answers) hold.
  HeldModifiers held(const char (&down)[32]) const noexcept;
  // What the keys down on the server right now hold: one round trip.
  HeldModifiers queryHeld(Display* display) const;

 private:
  std::array<PcKey, 256> keys_{};
};

}  // namespace VelunorAgent::Linux
