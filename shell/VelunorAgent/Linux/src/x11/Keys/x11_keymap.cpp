#include "x11/Keys/x11_keymap.hpp"

#include <X11/extensions/XInput2.h>

#include <X11/XKBlib.h>

#include <cstddef>

namespace VelunorAgent::Linux {

void DisplayCloser::operator()(Display* display) const noexcept { XCloseDisplay(display); }

DisplayConnection openDisplay(const std::string& name) {
  return DisplayConnection(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

std::optional<int> inputTwoOpcode(Display* display) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  // The version a client asks for is the one the server speaks to it. From
  // 2.1 on, raw events reach the root window whatever grab another client
  // holds (a menu, a screen locker, a game): asked as 2.0, a key released
  // during such a grab is never heard.
  int major = 2;
  int minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success)
    return std::nullopt;
  if (major < 2 || (major == 2 && minor < 1)) return std::nullopt;
  return opcode;
}

void followMappingChanges(Display* display) {
  XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
}

std::bitset<256> unboundKeyCodes(Display* display) {
  std::bitset<256> unbound;
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  int width = 0;
  KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &width);
  if (symbols != nullptr) {
    for (int code = first; code <= last; ++code) {
      const KeySym* row = symbols + static_cast<std::ptrdiff_t>(code - first) * width;
      bool bound = false;
      for (int level = 0; level < width && !bound; ++level) bound = row[level] != NoSymbol;
      unbound.set(static_cast<std::size_t>(code), !bound);
    }
    unbound &= ~modifierKeyCodes(display);
    XFree(symbols);
  }
  return unbound;
}

std::bitset<256> modifierKeyCodes(Display* display) {
  std::bitset<256> held;
  XModifierKeymap* modifiers = XGetModifierMapping(display);
  if (modifiers == nullptr) return held;
  for (int slot = 0; slot < 8 * modifiers->max_keypermod; ++slot) {
    const KeyCode code = modifiers->modifiermap[slot];
    if (code != 0) held.set(code);
  }
  XFreeModifiermap(modifiers);
  return held;
}

void X11Keymap::reload(Display* display) {
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  for (int code = 0; code < 256; ++code) {
    const auto xKeyCode = static_cast<std::uint8_t>(code);
    if (code < first || code > last) {
      keys_[xKeyCode] = PcKey{PcKeyboard::unnamed, std::nullopt};
      continue;
    }
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
    keys_[xKeyCode] = PcKeyboard::resolve(xKeyCode, static_cast<std::uint32_t>(keysym));
  }
}

std::uint8_t X11Keymap::xKeyCodeOf(std::uint16_t keyCode) const noexcept {
  for (int code = 8; code < 256; ++code) {
    if (keys_[static_cast<std::size_t>(code)].keyCode == keyCode) return static_cast<std::uint8_t>(code);
  }
  return 0;
}

HeldModifiers X11Keymap::held(const char (&down)[32]) const noexcept {
  HeldModifiers held;
  for (int code = 0; code < 256; ++code) {
    if ((down[code / 8] & (1 << (code % 8))) == 0) continue;
    const auto& key = keys_[static_cast<std::size_t>(code)];
    if (!key.modifier) continue;
    held.modifiers.insert(*key.modifier);
    if (const auto bit = PhysicalModifiers::ofKey(key.keyCode)) held.physical = held.physical | *bit;
  }
  return held;
}

HeldModifiers X11Keymap::queryHeld(Display* display) const {
  char down[32] = {};
  XQueryKeymap(display, down);
  return held(down);
}

}  // namespace VelunorAgent::Linux
