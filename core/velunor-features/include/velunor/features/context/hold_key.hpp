#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/reliability_hotkey_status.hpp"

namespace velunor::features::context {

// The device's hold-to-talk key: the same 32 keys, in the same order, as the
// key the reliability records carry; its literal is the stored name.
using HoldKey = protocol::generated::ReliabilityHotkeyKey;

inline constexpr std::size_t hold_key_count = HoldKey::case_count;

// Every hold key in table order.
const std::array<HoldKey, hold_key_count>& hold_keys() noexcept;

// The key whose stored name is exactly `stored` (case-sensitive, untrimmed).
std::optional<HoldKey> from_raw(std::string_view stored) noexcept;

// The name kept in the device preferences and exchanged with the shell.
std::string_view stored_name(HoldKey key) noexcept;
// Each key's stored name, in list order.
std::vector<std::string> stored_names(std::span<const HoldKey> keys);

// The display name: "fn", "right ⌘", "⌥ space", "F1" and the like.
std::string_view name(HoldKey key) noexcept;
// The keys a first run offers, in order, and the one it takes when none of
// them is free: fn where the system hears it; on a PC keyboard, where it is
// not heard, right Ctrl first, then right Alt and right Super.
std::span<const HoldKey> preset_keys() noexcept;
HoldKey default_hold_key() noexcept;
// Whether this desktop lets any talk key be heard while another app is in
// front: where it does not, no text offers, promises or names one.
bool talk_keys_heard() noexcept;

// The key caps: the modifier symbol and "space" for the three space
// combinations, otherwise the display name alone.
std::vector<std::string> caps(HoldKey key);

}  // namespace velunor::features::context
