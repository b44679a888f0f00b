#pragma once

#include <optional>

#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Keys/physical_modifiers.hpp"
#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPlatform/Simulated/world_keyboard.hpp"

namespace VelunorAgent::Simulated {

// The five modifiers of the simulated keyboard's flags; caps lock and the
// keys' sides are not modifiers here.
KeyModifiers modifiersOf(VelunorPlatform::ModifierFlags flags) noexcept;
// The modifier keys the flags tell down, or none when they tell no side.
std::optional<PhysicalModifiers> physicalModifiersOf(VelunorPlatform::ModifierFlags flags) noexcept;
// The key as every matcher sees it; a modifier key's change is never a
// repeat.
KeyEventSnapshot snapshotOf(const VelunorPlatform::Simulated::SessionKey& key) noexcept;

}  // namespace VelunorAgent::Simulated
