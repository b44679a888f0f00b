#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/keyboard_screen.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/preferences/key_value_store.hpp"
#include "velunor/features/preferences/preference_changes.hpp"
#include "velunor/features/preferences/stored_keys.hpp"
#include "velunor/features/preferences/switch_note.hpp"

namespace velunor::features::preferences {

using context::HoldKey;
using generated::BarEdge;
using generated::KeyboardLocalValues;
using generated::LocalSettingChange;
using generated::LocalSettingsValues;
using generated::SetupLocalChange;
using generated::SetupLocalValues;
using generated::StoredFirstDictation;

// The one typed reader and writer of the per-device preferences over the
// shell's key-value store, for the desktop or the phone key set. It keeps no
// cache: every read goes to the store, and a missing or unreadable value
// reads as its default. A write the key set does not support does nothing.
// Only `set_hold_keys` (and so `set_hold_key`) and `bar_changed` tell the
// change listener. Any thread may call it; concurrent writers race at the
// store, except `count_dictation`, which one lock serialises.
class DevicePreferences {
 public:
  DevicePreferences(PreferenceKeys keys, std::shared_ptr<KeyValueStore> store,
                    std::shared_ptr<PreferenceChanges> changes = nullptr, std::shared_ptr<SwitchNote> note = nullptr);
  DevicePreferences(const DevicePreferences&) = delete;
  DevicePreferences& operator=(const DevicePreferences&) = delete;

  bool flag(PreferenceFlag flag) const;
  void set_flag(PreferenceFlag flag, bool on);

  // The keys in stored order, each once; the list key wins over the single
  // key whenever it is present, even when its list is empty.
  std::vector<HoldKey> hold_keys() const;
  // Replaces the primary key; the other keys stay, less `key` itself.
  void set_hold_key(HoldKey key);
  // Stores the list without repeats and its first key as the single key
  // (removed for an empty list), then tells the listener.
  void set_hold_keys(const std::vector<HoldKey>& keys);

  BarEdge bar_edge() const;
  void set_bar_edge(BarEdge edge);
  // Tells the listener that the bar's settings changed.
  void bar_changed();

  std::optional<std::string> microphone_input() const;
  // None removes the key.
  void set_microphone_input(const std::optional<std::string>& input);

  std::optional<StoredFirstDictation> first_dictation() const;

  LocalSettingsValues settings() const;
  void write_setting(const LocalSettingChange& change);
  SetupLocalValues setup() const;
  void write_setup(const SetupLocalChange& change);
  KeyboardLocalValues keyboard() const;
  // Adds one to the phone keyboard's dictation count.
  void count_dictation();

  // Hands each switch the note keeps over from the store to the note.
  void move_to_note();

 private:
  void set_first_dictation(StoredFirstDictation value);

  std::shared_ptr<KeyValueStore> store_;
  std::shared_ptr<PreferenceChanges> changes_;
  std::shared_ptr<SwitchNote> note_;
  std::mutex dictation_lock_;
  PreferenceKeys keys_;
};

}  // namespace velunor::features::preferences
