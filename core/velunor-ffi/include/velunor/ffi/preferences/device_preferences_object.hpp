#pragma once

#include <memory>
#include <optional>

#include "velunor/features/preferences/device_preferences.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports.hpp"
#include "velunor/ffi/generated/preference_ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"

namespace velunor::ffi::preferences {

// The device preferences the shell creates at launch and holds by handle.
// Its role views share it (each keeps it alive) and are core objects: asked
// for a shell object behind them they answer none.
class DevicePreferencesObject final : public features::preferences::DevicePreferences,
                                      public std::enable_shared_from_this<DevicePreferencesObject> {
 public:
  using features::preferences::DevicePreferences::DevicePreferences;

  // For the settings screen.
  std::shared_ptr<generated::LocalSettings> local_settings();
  // For the setup screen.
  std::shared_ptr<generated::SetupLocal> setup_local();
  // For the phone keyboard screen.
  std::shared_ptr<generated::KeyboardChoices> keyboard_choices();
};

// The shell's store, listener and note, each behind its bridge.
std::shared_ptr<DevicePreferencesObject> make_device_preferences(
    features::generated::PreferenceKeys keys, std::shared_ptr<generated::KeyValueStore> store,
    std::optional<std::shared_ptr<generated::PreferenceChanges>> changes,
    std::optional<std::shared_ptr<generated::SwitchNote>> note);

}  // namespace velunor::ffi::preferences
