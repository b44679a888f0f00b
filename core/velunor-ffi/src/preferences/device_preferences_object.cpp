#include "velunor/ffi/preferences/device_preferences_object.hpp"

#include <utility>

#include "velunor/ffi/preferences/changes_bridge.hpp"
#include "velunor/ffi/preferences/note_bridge.hpp"
#include "velunor/ffi/preferences/store_bridge.hpp"

namespace velunor::ffi::preferences {
namespace {

using features::preferences::DevicePreferences;

class LocalSettingsView final : public generated::LocalSettings {
 public:
  explicit LocalSettingsView(std::shared_ptr<DevicePreferences> preferences) : preferences_(std::move(preferences)) {}
  features::generated::LocalSettingsValues read() override { return preferences_->settings(); }
  void write(const features::generated::LocalSettingChange& change) override { preferences_->write_setting(change); }
  void bar_changed() override { preferences_->bar_changed(); }

 private:
  std::shared_ptr<DevicePreferences> preferences_;
};

class SetupLocalView final : public generated::SetupLocal {
 public:
  explicit SetupLocalView(std::shared_ptr<DevicePreferences> preferences) : preferences_(std::move(preferences)) {}
  features::generated::SetupLocalValues read() override { return preferences_->setup(); }
  void write(const features::generated::SetupLocalChange& change) override { preferences_->write_setup(change); }

 private:
  std::shared_ptr<DevicePreferences> preferences_;
};

class KeyboardChoicesView final : public generated::KeyboardChoices {
 public:
  explicit KeyboardChoicesView(std::shared_ptr<DevicePreferences> preferences) : preferences_(std::move(preferences)) {}
  features::generated::KeyboardLocalValues read() override { return preferences_->keyboard(); }
  void count_dictation() override { preferences_->count_dictation(); }

 private:
  std::shared_ptr<DevicePreferences> preferences_;
};

}  // namespace

std::shared_ptr<generated::LocalSettings> DevicePreferencesObject::local_settings() {
  return std::make_shared<LocalSettingsView>(shared_from_this());
}

std::shared_ptr<generated::SetupLocal> DevicePreferencesObject::setup_local() {
  return std::make_shared<SetupLocalView>(shared_from_this());
}

std::shared_ptr<generated::KeyboardChoices> DevicePreferencesObject::keyboard_choices() {
  return std::make_shared<KeyboardChoicesView>(shared_from_this());
}

std::shared_ptr<DevicePreferencesObject> make_device_preferences(
    features::generated::PreferenceKeys keys, std::shared_ptr<generated::KeyValueStore> store,
    std::optional<std::shared_ptr<generated::PreferenceChanges>> changes,
    std::optional<std::shared_ptr<generated::SwitchNote>> note) {
  std::shared_ptr<ChangesBridge> listener;
  if (changes && *changes) listener = std::make_shared<ChangesBridge>(std::move(*changes));
  std::shared_ptr<NoteBridge> kept;
  if (note && *note) kept = std::make_shared<NoteBridge>(std::move(*note));
  return std::make_shared<DevicePreferencesObject>(keys, std::make_shared<StoreBridge>(std::move(store)),
                                                   std::move(listener), std::move(kept));
}

}  // namespace velunor::ffi::preferences
