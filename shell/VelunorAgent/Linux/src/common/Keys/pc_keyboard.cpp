#include "VelunorAgent/Linux/common/Keys/pc_keyboard.hpp"

#include <algorithm>
#include <array>

#include "VelunorAgent/Keys/virtual_key.hpp"

namespace VelunorAgent::Linux {

namespace {

struct NamedKey {
  std::uint32_t keysym;
  std::uint16_t keyCode;
  std::optional<KeyModifiers> modifier;
};

constexpr std::uint32_t firstFunctionKeysym = 0xffbe;  // F1; F2 to F20 follow
constexpr int functionKeys = 20;

// The first row of a key code is the keysym its hold key is found by.
constexpr std::array<NamedKey, 30> namedKeys{{
    {0xffeb, VirtualKey::command, KeyModifiers::command},       // Super_L
    {0xffec, VirtualKey::rightCommand, KeyModifiers::command},  // Super_R
    {0xffe9, VirtualKey::option, KeyModifiers::option},         // Alt_L
    {0xffea, VirtualKey::rightOption, KeyModifiers::option},    // Alt_R
    {0xfe03, VirtualKey::rightOption, KeyModifiers::option},    // ISO_Level3_Shift: AltGr
    {0xff7e, VirtualKey::rightOption, KeyModifiers::option},    // Mode_switch: AltGr of older layouts
    {0xffe3, VirtualKey::control, KeyModifiers::control},       // Control_L
    {0xffe4, VirtualKey::rightControl, KeyModifiers::control},  // Control_R
    {0xffe1, VirtualKey::shift, KeyModifiers::shift},           // Shift_L
    {0xffe2, VirtualKey::rightShift, KeyModifiers::shift},      // Shift_R
    {PcKeyboard::fnKeysym, VirtualKey::function, KeyModifiers::function},
    {0xffe5, 57, std::nullopt},                     // Caps_Lock
    {0x0020, VirtualKey::space, std::nullopt},      // space
    {0xff1b, VirtualKey::escape, std::nullopt},     // Escape
    {0xff0d, VirtualKey::returnKey, std::nullopt},  // Return
    {0xff8d, 76, std::nullopt},                     // KP_Enter
    {0xff09, 48, std::nullopt},                     // Tab
    {0xfe20, 48, std::nullopt},                     // ISO_Left_Tab: Tab with shift
    {0xff08, 51, std::nullopt},                     // BackSpace
    {0xffff, 117, std::nullopt},                    // Delete
    {0xff51, 123, std::nullopt},                    // Left
    {0xff53, 124, std::nullopt},                    // Right
    {0xff54, 125, std::nullopt},                    // Down
    {0xff52, 126, std::nullopt},                    // Up
    {0xff50, 115, std::nullopt},                    // Home
    {0xff57, 119, std::nullopt},                    // End
    {0xff55, 116, std::nullopt},                    // Prior
    {0xff56, 121, std::nullopt},                    // Next
    {0xff6a, 114, std::nullopt},                    // Help
    {0xff63, 114, std::nullopt},                    // Insert, where the other keyboard has help
}};

struct PlacedKey {
  std::uint8_t xKeyCode;
  std::uint16_t keyCode;
};

// X key codes of the evdev rules (the kernel's code plus 8), by place.
constexpr std::array<PlacedKey, 48> placedKeys{{
    {10, 18}, {11, 19}, {12, 20}, {13, 21}, {14, 23}, {15, 22}, {16, 26}, {17, 28}, {18, 25}, {19, 29},  // 1 to 0
    {20, 27}, {21, 24},                                                                                  // - =
    {24, 12}, {25, 13}, {26, 14}, {27, 15}, {28, 17}, {29, 16}, {30, 32}, {31, 34}, {32, 31}, {33, 35},  // q to p
    {34, 33}, {35, 30},                                                                                  // [ ]
    {38, 0},  {39, 1},  {40, 2},  {41, 3},  {42, 5},  {43, 4},  {44, 38}, {45, 40}, {46, 37},            // a to l
    {47, 41}, {48, 39}, {49, 50}, {51, 42},                                // ; ' ` backslash
    {52, 6},  {53, 7},  {54, 8},  {55, 9},  {56, 11}, {57, 45}, {58, 46},  // z to m
    {59, 43}, {60, 47}, {61, 44},                                          // , . /
    {94, 10},                                                              // the ISO key
}};

}  // namespace

std::optional<PcKey> PcKeyboard::named(std::uint32_t keysym) noexcept {
  if (keysym >= firstFunctionKeysym && keysym < firstFunctionKeysym + functionKeys) {
    const auto index = static_cast<int>(keysym - firstFunctionKeysym);
    return PcKey{HoldToTalkKey(static_cast<HoldToTalkKey::Case>(HoldToTalkKey::f1 + index)).keyCode(), std::nullopt};
  }
  const auto* row = std::ranges::find(namedKeys, keysym, &NamedKey::keysym);
  if (row == namedKeys.end()) return std::nullopt;
  return PcKey{row->keyCode, row->modifier};
}

std::optional<std::uint16_t> PcKeyboard::placed(std::uint8_t xKeyCode) noexcept {
  const auto* row = std::ranges::find(placedKeys, xKeyCode, &PlacedKey::xKeyCode);
  if (row == placedKeys.end()) return std::nullopt;
  return row->keyCode;
}

PcKey PcKeyboard::resolve(std::uint8_t xKeyCode, std::uint32_t keysym) noexcept {
  if (const auto key = named(keysym)) return *key;
  if (const auto code = placed(xKeyCode)) return PcKey{*code, std::nullopt};
  return PcKey{unnamed, std::nullopt};
}

std::uint32_t PcKeyboard::keysymOf(HoldToTalkKey key) noexcept {
  if (key.isFunctionKey()) return firstFunctionKeysym + static_cast<std::uint32_t>(key.value() - HoldToTalkKey::f1);
  const auto* row = std::ranges::find(namedKeys, key.keyCode(), &NamedKey::keyCode);
  return row->keysym;
}

std::optional<std::uint32_t> PcKeyboard::keysymOf(KeyModifiers modifier) noexcept {
  const auto* row = std::ranges::find(namedKeys, std::optional(modifier), &NamedKey::modifier);
  if (row == namedKeys.end()) return std::nullopt;
  return row->keysym;
}

}  // namespace VelunorAgent::Linux
