#include "velunor/features/context/hold_key.hpp"

#include <utility>

namespace velunor::features::context {

namespace {

constexpr std::array<std::string_view, hold_key_count> display_names = {
    "fn",         "right \u2318", "\u2325 space", "right \u2325", "right \u2303", "\u2303 space", "\u21e7 space",
    "left \u2318", "left \u2325", "left \u2303",  "left \u21e7",  "right \u21e7", "F1",           "F2",
    "F3",         "F4",          "F5",           "F6",           "F7",           "F8",           "F9",
    "F10",        "F11",         "F12",          "F13",          "F14",          "F15",          "F16",
    "F17",        "F18",         "F19",          "F20"};

template <std::size_t... I>
constexpr std::array<HoldKey, hold_key_count> make_keys(std::index_sequence<I...>) {
  return {HoldKey(static_cast<HoldKey::Case>(I))...};
}

constexpr std::array<HoldKey, hold_key_count> all_keys = make_keys(std::make_index_sequence<hold_key_count>{});

}  // namespace

const std::array<HoldKey, hold_key_count>& hold_keys() noexcept { return all_keys; }

std::optional<HoldKey> from_raw(std::string_view stored) noexcept {
  for (const HoldKey key : all_keys) {
    if (key.literal() == stored) return key;
  }
  return std::nullopt;
}

std::string_view stored_name(HoldKey key) noexcept { return key.literal(); }

std::vector<std::string> stored_names(std::span<const HoldKey> keys) {
  std::vector<std::string> names;
  names.reserve(keys.size());
  for (const HoldKey key : keys) names.emplace_back(stored_name(key));
  return names;
}

std::string_view name(HoldKey key) noexcept { return display_names[key.value()]; }

std::vector<std::string> caps(HoldKey key) {
  switch (key.value()) {
    case HoldKey::optionSpace:
      return {"\u2325", "space"};
    case HoldKey::controlSpace:
      return {"\u2303", "space"};
    case HoldKey::shiftSpace:
      return {"\u21e7", "space"};
    default:
      return {std::string(name(key))};
  }
}

}  // namespace velunor::features::context
