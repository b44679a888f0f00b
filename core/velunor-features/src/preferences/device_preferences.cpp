#include "velunor/features/preferences/device_preferences.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

namespace velunor::features::preferences {
namespace {

std::string key_text(std::string_view key) { return std::string(key); }

// Each key once, at its first place.
std::vector<HoldKey> without_repeats(const std::vector<HoldKey>& keys) {
  std::vector<HoldKey> once;
  once.reserve(keys.size());
  for (const HoldKey key : keys) {
    if (std::find(once.begin(), once.end(), key) == once.end()) once.push_back(key);
  }
  return once;
}

std::string_view stored_text(BarEdge edge) { return edge == BarEdge::top ? "top" : "bottom"; }
std::string_view stored_text(StoredFirstDictation value) {
  return value == StoredFirstDictation::skipped ? "skipped" : "practised";
}

}  // namespace

DevicePreferences::DevicePreferences(PreferenceKeys keys, std::shared_ptr<KeyValueStore> store,
                                     std::shared_ptr<PreferenceChanges> changes, std::shared_ptr<SwitchNote> note)
    : store_(std::move(store)), changes_(std::move(changes)), note_(std::move(note)), keys_(keys) {}

bool DevicePreferences::flag(PreferenceFlag flag) const {
  const FlagColumn kept = column(flag, keys_);
  if (kept.in_note) return note_ ? note_->on() : kept.absent;
  if (!kept.key) return kept.absent;
  const std::string key = key_text(*kept.key);
  if (const auto on = store_->get_bool(key)) return *on;
  // Only when the two defaults differ does it matter why there was no
  // boolean.
  if (kept.absent == kept.not_boolean) return kept.absent;
  return store_->contains(key) ? kept.not_boolean : kept.absent;
}

void DevicePreferences::set_flag(PreferenceFlag flag, bool on) {
  const FlagColumn kept = column(flag, keys_);
  if (kept.in_note) {
    if (note_) note_->keep(on);
    return;
  }
  if (kept.key) store_->set_bool(key_text(*kept.key), on);
}

std::vector<HoldKey> DevicePreferences::hold_keys() const {
  const OtherKeys& keys = other_keys(keys_);
  if (!keys.hold_key_list || !keys.single_hold_key) return {};
  const std::string list_key = key_text(*keys.hold_key_list);
  if (store_->contains(list_key)) {
    std::vector<HoldKey> read;
    for (const std::string& stored : store_->get_texts(list_key).value_or(std::vector<std::string>{})) {
      const auto key = context::from_raw(stored);
      if (key && std::find(read.begin(), read.end(), *key) == read.end()) read.push_back(*key);
    }
    return read;
  }
  const auto single = store_->get_text(key_text(*keys.single_hold_key));
  if (!single) return {};
  if (const auto key = context::from_raw(*single)) return {*key};
  return {};
}

void DevicePreferences::set_hold_key(HoldKey key) {
  if (!other_keys(keys_).hold_key_list) return;
  const std::vector<HoldKey> current = hold_keys();
  std::vector<HoldKey> changed{key};
  for (std::size_t i = 1; i < current.size(); ++i) {
    if (current[i] != key) changed.push_back(current[i]);
  }
  set_hold_keys(changed);
}

void DevicePreferences::set_hold_keys(const std::vector<HoldKey>& keys) {
  const OtherKeys& stored = other_keys(keys_);
  if (!stored.hold_key_list || !stored.single_hold_key) return;
  const std::vector<HoldKey> once = without_repeats(keys);
  store_->set_texts(key_text(*stored.hold_key_list), context::stored_names(once));
  const std::string single_key = key_text(*stored.single_hold_key);
  if (once.empty()) {
    store_->remove(single_key);
  } else {
    store_->set_text(single_key, std::string(context::stored_name(once.front())));
  }
  if (changes_) changes_->hold_keys_changed();
}

BarEdge DevicePreferences::bar_edge() const {
  const auto& key = other_keys(keys_).bar_position;
  if (!key) return BarEdge::bottom;
  const auto stored = store_->get_text(key_text(*key));
  return stored == "top" ? BarEdge::top : BarEdge::bottom;
}

void DevicePreferences::set_bar_edge(BarEdge edge) {
  if (const auto& key = other_keys(keys_).bar_position) {
    store_->set_text(key_text(*key), std::string(stored_text(edge)));
  }
}

void DevicePreferences::bar_changed() {
  if (changes_) changes_->bar_changed();
}

std::optional<std::string> DevicePreferences::microphone_input() const {
  const auto& key = other_keys(keys_).microphone_input;
  if (!key) return std::nullopt;
  return store_->get_text(key_text(*key));
}

void DevicePreferences::set_microphone_input(const std::optional<std::string>& input) {
  const auto& key = other_keys(keys_).microphone_input;
  if (!key) return;
  if (input) {
    store_->set_text(key_text(*key), *input);
  } else {
    store_->remove(key_text(*key));
  }
}

std::optional<StoredFirstDictation> DevicePreferences::first_dictation() const {
  const auto& key = other_keys(keys_).first_dictation;
  if (!key) return std::nullopt;
  const auto stored = store_->get_text(key_text(*key));
  if (stored == "practised") return StoredFirstDictation::practised;
  if (stored == "skipped") return StoredFirstDictation::skipped;
  return std::nullopt;
}

void DevicePreferences::set_first_dictation(StoredFirstDictation value) {
  if (const auto& key = other_keys(keys_).first_dictation) {
    store_->set_text(key_text(*key), std::string(stored_text(value)));
  }
}

LocalSettingsValues DevicePreferences::settings() const {
  return LocalSettingsValues{
      .hold_keys = hold_keys(),
      .sounds = flag(PreferenceFlag::sounds),
      .bar_position = bar_edge(),
      .bar_shows_words = flag(PreferenceFlag::barShowsWords),
      .bar_hides_when_idle = flag(PreferenceFlag::barHidesWhenIdle),
      .microphone_fallback = flag(PreferenceFlag::microphoneFallback),
      .clipboard_consent = flag(PreferenceFlag::clipboardConsent),
      .prefer_clipboard = flag(PreferenceFlag::preferClipboard),
      .reliability_diagnostics = flag(PreferenceFlag::reliabilityDiagnostics),
  };
}

void DevicePreferences::write_setting(const LocalSettingChange& change) {
  using Change = LocalSettingChange;
  std::visit(
      [this](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, Change::holdKey>) {
          set_hold_key(value.key);
        } else if constexpr (std::is_same_v<Case, Change::holdKeys>) {
          set_hold_keys(value.keys);
        } else if constexpr (std::is_same_v<Case, Change::barEdge>) {
          set_bar_edge(value.edge);
        } else if constexpr (std::is_same_v<Case, Change::sounds>) {
          set_flag(PreferenceFlag::sounds, value.on);
        } else if constexpr (std::is_same_v<Case, Change::barShowsWords>) {
          set_flag(PreferenceFlag::barShowsWords, value.on);
        } else if constexpr (std::is_same_v<Case, Change::barHidesWhenIdle>) {
          set_flag(PreferenceFlag::barHidesWhenIdle, value.on);
        } else if constexpr (std::is_same_v<Case, Change::microphoneFallback>) {
          set_flag(PreferenceFlag::microphoneFallback, value.on);
        } else if constexpr (std::is_same_v<Case, Change::clipboardConsent>) {
          set_flag(PreferenceFlag::clipboardConsent, value.on);
        } else if constexpr (std::is_same_v<Case, Change::preferClipboard>) {
          set_flag(PreferenceFlag::preferClipboard, value.on);
        } else {
          static_assert(std::is_same_v<Case, Change::reliabilityDiagnostics>);
          set_flag(PreferenceFlag::reliabilityDiagnostics, value.on);
        }
      },
      change.value);
}

SetupLocalValues DevicePreferences::setup() const {
  std::vector<HoldKey> keys = hold_keys();
  const std::optional<HoldKey> primary = keys.empty() ? std::nullopt : std::optional<HoldKey>(keys.front());
  return SetupLocalValues{
      .hold_key = primary,
      .hold_keys = std::move(keys),
      .first_dictation = first_dictation(),
      .privacy_seen = flag(PreferenceFlag::privacySeen),
      .setup_completed = flag(PreferenceFlag::setupCompleted),
      .clipboard_consent = flag(PreferenceFlag::clipboardConsent),
      .reliability_diagnostics = flag(PreferenceFlag::reliabilityDiagnostics),
      .keyboard_step_passed = flag(PreferenceFlag::keyboardStepPassed),
      .keyboard_trip = flag(PreferenceFlag::keyboardTrip),
  };
}

void DevicePreferences::write_setup(const SetupLocalChange& change) {
  using Change = SetupLocalChange;
  std::visit(
      [this](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, Change::holdKey>) {
          set_hold_key(value.key);
        } else if constexpr (std::is_same_v<Case, Change::firstDictation>) {
          set_first_dictation(value.value);
        } else if constexpr (std::is_same_v<Case, Change::privacySeen>) {
          set_flag(PreferenceFlag::privacySeen, true);
        } else if constexpr (std::is_same_v<Case, Change::setupCompleted>) {
          set_flag(PreferenceFlag::setupCompleted, true);
        } else if constexpr (std::is_same_v<Case, Change::clipboardConsent>) {
          set_flag(PreferenceFlag::clipboardConsent, value.on);
        } else if constexpr (std::is_same_v<Case, Change::reliabilityDiagnostics>) {
          set_flag(PreferenceFlag::reliabilityDiagnostics, value.on);
        } else if constexpr (std::is_same_v<Case, Change::keyboardStepPassed>) {
          set_flag(PreferenceFlag::keyboardStepPassed, true);
        } else {
          static_assert(std::is_same_v<Case, Change::keyboardTrip>);
          set_flag(PreferenceFlag::keyboardTrip, value.on);
        }
      },
      change.value);
}

KeyboardLocalValues DevicePreferences::keyboard() const {
  std::uint32_t dictations = 0;
  if (const auto& key = other_keys(keys_).keyboard_dictations) {
    const std::int64_t stored = store_->get_int(key_text(*key)).value_or(0);
    dictations =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(stored, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  return KeyboardLocalValues{
      .sounds = flag(PreferenceFlag::sounds),
      .dictations = dictations,
      .shows_words = flag(PreferenceFlag::barShowsWords),
  };
}

void DevicePreferences::count_dictation() {
  const auto& stored = other_keys(keys_).keyboard_dictations;
  if (!stored) return;
  const std::string key = key_text(*stored);
  const std::lock_guard lock(dictation_lock_);
  const std::int64_t count = store_->get_int(key).value_or(0);
  store_->set_int(key, count == std::numeric_limits<std::int64_t>::max() ? count : count + 1);
}

void DevicePreferences::move_to_note() {
  if (!note_) return;
  for (std::int32_t number = 1; number <= flag_count; ++number) {
    const FlagColumn kept = column(static_cast<PreferenceFlag>(number), keys_);
    if (!kept.in_note || !kept.key) continue;
    const std::string key = key_text(*kept.key);
    const auto on = store_->get_bool(key);
    if (!on) continue;
    if (note_->kept() || note_->keep(*on)) store_->remove(key);
  }
}

}  // namespace velunor::features::preferences
