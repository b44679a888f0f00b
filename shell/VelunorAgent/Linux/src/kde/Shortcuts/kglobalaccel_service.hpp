#pragma once

#include <optional>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent::Linux::KGlobalAccelService {

// The application's component at KDE's global shortcut service, and the
// longest the main thread waits for one of its answers.
inline constexpr const char* component = "velunor";
inline constexpr int callLimitMilliseconds = 1000;

// The shortcut a hold key is registered as, in the service's key code (its
// toolkit's key with its modifier bits: F12, Alt+Space), with `extra` held
// as well; none for a key the service cannot register (a modifier pressed
// alone, fn).
std::optional<int> shortcutCode(HoldToTalkKey key, KeyModifiers extra = {}) noexcept;

}  // namespace VelunorAgent::Linux::KGlobalAccelService
