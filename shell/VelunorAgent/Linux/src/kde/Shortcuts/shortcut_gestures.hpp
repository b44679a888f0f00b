#pragma once

#include <optional>
#include <vector>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"

namespace VelunorAgent::Linux::ShortcutGestures {

// A desktop that lets an application register global shortcuts tells it
// only that a registered shortcut went down, went down again while held
// (the keyboard's auto-repeat) and came up; it never passes on the keys
// themselves. These are the key events such a shortcut stands for, so the
// matchers that turn the X server's raw keys into holds decide the same
// way here.

// The application's component at the desktop's shortcut service, and the
// longest the main thread waits for one of its answers.
inline constexpr const char* component = "velunor";
inline constexpr int callLimitMilliseconds = 1000;

// The shortcut a hold key is registered as, in the desktop's key code
// (its toolkit's key with its modifier bits: F12, Alt+Space), with `extra`
// held as well; none for a key such a desktop cannot register (a modifier
// pressed alone, fn).
std::optional<int> shortcutCode(HoldToTalkKey key, KeyModifiers extra = {}) noexcept;

// The key events of the shortcut going down: the chord's modifier before
// its space bar. `again` is a press while it is already down: the key
// repeating, which starts nothing.
std::vector<KeyEventSnapshot> pressed(HoldToTalkKey key, bool again);
// The key events of the shortcut coming up: the space bar before the
// chord's modifier.
std::vector<KeyEventSnapshot> released(HoldToTalkKey key);

}  // namespace VelunorAgent::Linux::ShortcutGestures
