#pragma once

#include <memory>
#include <optional>

#include "velunor/features/settings/host/settings_host.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/settings/key_recording_screen.hpp"

namespace velunor::ffi::screens::settings {

using SettingsHosted = HostedScreen<features::settings::host::SettingsHost, features::generated::SettingsIntent,
                                    features::generated::SettingsState>;

// The settings window as the shell holds it.
class SettingsScreen final : public SettingsHosted {
 public:
  static std::shared_ptr<SettingsScreen> over(features::settings::host::SettingsHost host) {
    return std::shared_ptr<SettingsScreen>(
        new SettingsScreen(std::make_shared<const features::settings::host::SettingsHost>(std::move(host))));
  }

  // The key recording sheet while one is open.
  std::optional<std::shared_ptr<KeyRecordingScreen>> recording_sheet() const {
    return sheet_screen(host_of().recording_sheet());
  }

 private:
  using SettingsHosted::SettingsHosted;
};

}  // namespace velunor::ffi::screens::settings
