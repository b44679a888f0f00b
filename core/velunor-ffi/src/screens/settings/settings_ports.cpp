#include "velunor/ffi/screens/settings/settings_ports.hpp"

#include "velunor/ffi/screens/settings/app_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_bridges.hpp"

namespace velunor::ffi::screens::settings {

features::settings::host::SettingsPorts bridged_ports(const generated::SettingsPorts& ports,
                                                      std::shared_ptr<generated::MicrophoneInputsScreen> rows) {
  features::settings::host::SettingsPorts out;
  out.local = std::make_shared<LocalBridge>(ports.local);
  out.login = std::make_shared<LoginBridge>(ports.login);
  out.registration = std::make_shared<RegistrationBridge>(ports.registration);
  out.keyboard = std::make_shared<KeyboardBridge>(ports.keyboard);
  out.keys = std::make_shared<KeysBridge>(ports.keys);
  out.platform = std::make_shared<PlatformSettingsBridge>(ports.platform_settings);
  out.chooser = std::make_shared<ChooserBridge>(ports.chooser);
  out.names = std::make_shared<NamesBridge>(ports.names);
  out.updater = bridged<UpdaterBridge>(ports.updater);
  out.reliability = bridged<ReliabilityBridge>(ports.reliability);
  if (rows) out.microphone_rows = std::make_shared<RowsBridge>(std::move(rows));
  out.installer = bridged<InstallerBridge>(ports.installer);
  return out;
}

}  // namespace velunor::ffi::screens::settings
