#pragma once

#include <array>

#include "VelunorCore/generated/settings_ports.hpp"

namespace VelunorAgent {

// What the system already does with a key: the core's own value. The first
// four concern the globe (fn) key; systemShortcut is an enabled system-wide
// hot key on the same key with the same modifiers; typesCharacters is a
// modifier key the keyboard layout types characters with (AltGr);
// onlyWithAnotherKey a modifier pressed alone, which the desktop passes on
// to no application.
using ShortcutConflict = VelunorCore::KeyConflict;

inline constexpr std::array<ShortcutConflict, 7> allShortcutConflicts{
    ShortcutConflict::globeChangesInputSource, ShortcutConflict::globeShowsEmoji,
    ShortcutConflict::globeStartsDictation,    ShortcutConflict::globeUnknown,
    ShortcutConflict::systemShortcut,          ShortcutConflict::typesCharacters,
    ShortcutConflict::onlyWithAnotherKey};

}  // namespace VelunorAgent
