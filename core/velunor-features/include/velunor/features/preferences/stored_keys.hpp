#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velunor/features/generated/settings_ports.hpp"

namespace velunor::features::preferences {

using generated::PreferenceFlag;
using generated::PreferenceKeys;

// The flags are numbered from 1 in case order.
inline constexpr std::int32_t flag_count = 11;

// How one flag is kept in one key set. Desktop keys carry their version in
// the name; the phone's keys are bare.
struct FlagColumn {
  // None: the flag does not exist in this key set and reads as `absent`.
  std::optional<std::string_view> key;
  // Read when the key is absent.
  bool absent = false;
  // Read when the key is present but holds no boolean.
  bool not_boolean = false;
  // Kept by the switch note rather than the store.
  bool in_note = false;
};

// The flag's column for the key set; a flag outside the table has no key.
FlagColumn column(PreferenceFlag flag, PreferenceKeys keys) noexcept;

// Where the other preferences are kept; none where the key set lacks one.
struct OtherKeys {
  std::optional<std::string_view> hold_key_list;
  std::optional<std::string_view> single_hold_key;
  std::optional<std::string_view> bar_position;
  std::optional<std::string_view> microphone_input;
  std::optional<std::string_view> first_dictation;
  std::optional<std::string_view> keyboard_dictations;
};

const OtherKeys& other_keys(PreferenceKeys keys) noexcept;

}  // namespace velunor::features::preferences
