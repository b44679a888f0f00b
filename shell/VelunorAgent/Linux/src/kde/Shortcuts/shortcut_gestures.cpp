#include "kde/Shortcuts/shortcut_gestures.hpp"

#include "VelunorAgent/Keys/virtual_key.hpp"

namespace VelunorAgent::Linux::ShortcutGestures {

namespace {

using Kind = KeyEventSnapshot::Kind;

// The toolkit's key codes and modifier bits the desktop's shortcut
// service stores shortcuts in.
constexpr int keyF1 = 0x01000030;
constexpr int keySpace = 0x20;
constexpr int shiftBit = 0x02000000;
constexpr int controlBit = 0x04000000;
constexpr int altBit = 0x08000000;

// The left key of a chord's modifier: the side the matchers take for it.
std::uint16_t modifierKey(KeyModifiers modifier) noexcept {
  if (modifier == KeyModifiers::control) return VirtualKey::control;
  if (modifier == KeyModifiers::shift) return VirtualKey::shift;
  return VirtualKey::option;
}

}  // namespace

std::optional<int> shortcutCode(HoldToTalkKey key, KeyModifiers extra) noexcept {
  int base = 0;
  if (key.isFunctionKey()) {
    base = keyF1 + (key.value() - HoldToTalkKey::f1);
  } else if (key.spaceModifier()) {
    base = keySpace;
  } else {
    return std::nullopt;
  }
  const auto held = extra | key.spaceModifier().value_or(KeyModifiers{});
  if (held.contains(KeyModifiers::control)) base |= controlBit;
  if (held.contains(KeyModifiers::shift)) base |= shiftBit;
  if (held.contains(KeyModifiers::option)) base |= altBit;
  return base;
}

std::vector<KeyEventSnapshot> pressed(HoldToTalkKey key, bool again) {
  if (!shortcutCode(key)) return {};
  const auto modifiers = key.spaceModifier().value_or(KeyModifiers{});
  std::vector<KeyEventSnapshot> events;
  if (!again && !modifiers.isEmpty())
    events.push_back({Kind::flagsChanged, modifierKey(modifiers), modifiers, std::nullopt, false});
  events.push_back({Kind::keyDown, key.keyCode(), modifiers, std::nullopt, again});
  return events;
}

std::vector<KeyEventSnapshot> released(HoldToTalkKey key) {
  if (!shortcutCode(key)) return {};
  const auto modifiers = key.spaceModifier().value_or(KeyModifiers{});
  std::vector<KeyEventSnapshot> events{{Kind::keyUp, key.keyCode(), modifiers, std::nullopt, false}};
  if (!modifiers.isEmpty()) events.push_back({Kind::flagsChanged, modifierKey(modifiers), {}, std::nullopt, false});
  return events;
}

}  // namespace VelunorAgent::Linux::ShortcutGestures
