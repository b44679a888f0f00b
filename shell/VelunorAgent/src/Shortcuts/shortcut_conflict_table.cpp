#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"

#include <algorithm>
#include <cstdint>

#include "VelunorAgent/Keys/virtual_key.hpp"

namespace VelunorAgent {

namespace {

// The hot-key modifier bits that make two shortcuts the same.
constexpr std::uint32_t comparedBits = 0x1B00;
constexpr std::uint32_t shiftBit = 0x200;
constexpr std::uint32_t optionBit = 0x800;
constexpr std::uint32_t controlBit = 0x1000;

std::optional<ShortcutConflict> globeConflict(const SystemShortcutReadings& readings) {
  if (!readings.fnUsage) return ShortcutConflict::globeUnknown;
  switch (*readings.fnUsage) {
    case 0:
      return std::nullopt;
    case 1:
      return ShortcutConflict::globeChangesInputSource;
    case 2:
      return ShortcutConflict::globeShowsEmoji;
    case 3:
      return ShortcutConflict::globeStartsDictation;
    default:
      return ShortcutConflict::globeUnknown;
  }
}

std::optional<ShortcutConflict> hotKeyConflict(const SystemShortcutReadings& readings, std::uint16_t keyCode,
                                               std::uint32_t mask) {
  const bool matched = std::ranges::any_of(readings.hotKeys, [&](const SystemHotKey& hotKey) {
    return hotKey.enabled && hotKey.keyCode == keyCode && (hotKey.modifierBits & comparedBits) == mask;
  });
  return matched ? std::optional(ShortcutConflict::systemShortcut) : std::nullopt;
}

// A modifier pressed alone where the desktop passes none on; fn has its own
// rule.
bool loneModifier(HoldToTalkKey key, const SystemShortcutReadings& readings) {
  return readings.loneModifiersUnheard && key.keyPresses() == 0 && key != HoldToTalkKey::fn;
}

}  // namespace

std::optional<ShortcutConflict> ShortcutConflictTable::conflict(HoldToTalkKey key,
                                                                const SystemShortcutReadings& readings) {
  if (std::ranges::find(readings.typingKeys, key) != readings.typingKeys.end())
    return ShortcutConflict::typesCharacters;
  if (loneModifier(key, readings)) return ShortcutConflict::onlyWithAnotherKey;
  switch (key.value()) {
    case HoldToTalkKey::fn:
      return globeConflict(readings);
    case HoldToTalkKey::optionSpace:
      return hotKeyConflict(readings, VirtualKey::space, optionBit);
    case HoldToTalkKey::controlSpace:
      return hotKeyConflict(readings, VirtualKey::space, controlBit);
    case HoldToTalkKey::shiftSpace:
      return hotKeyConflict(readings, VirtualKey::space, shiftBit);
    default:
      break;
  }
  if (key.isFunctionKey()) return hotKeyConflict(readings, key.keyCode(), 0);
  // The other modifier keys pressed alone are no system shortcut.
  return std::nullopt;
}

std::optional<ShortcutConflict> ShortcutConflictTable::conflict(const ReplaceSelectionShortcut& shortcut,
                                                                const SystemShortcutReadings& readings) {
  if (std::ranges::find(readings.typingKeys, shortcut.key) != readings.typingKeys.end())
    return ShortcutConflict::typesCharacters;
  // Its lead with the key is still modifiers alone.
  if (loneModifier(shortcut.key, readings)) return ShortcutConflict::onlyWithAnotherKey;
  switch (shortcut.key.value()) {
    case HoldToTalkKey::fn:
      return globeConflict(readings);
    case HoldToTalkKey::optionSpace:
      return hotKeyConflict(readings, VirtualKey::space, optionBit | shiftBit);
    case HoldToTalkKey::controlSpace:
      return hotKeyConflict(readings, VirtualKey::space, controlBit | shiftBit);
    case HoldToTalkKey::shiftSpace:
      return hotKeyConflict(readings, VirtualKey::space, shiftBit | optionBit);
    default:
      break;
  }
  if (shortcut.key.isFunctionKey()) return hotKeyConflict(readings, shortcut.key.keyCode(), optionBit);
  return std::nullopt;
}

}  // namespace VelunorAgent
