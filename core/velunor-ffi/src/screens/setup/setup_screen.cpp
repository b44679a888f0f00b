#include "velunor/ffi/screens/setup/setup_screen.hpp"

#include "velunor/async/client_clock.hpp"
#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/features/settings/source/selected_preferences.hpp"
#include "velunor/ffi/ports/audio_bridges.hpp"
#include "velunor/ffi/ports/identity_bridge.hpp"
#include "velunor/ffi/screens/settings/settings_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_ports.hpp"
#include "velunor/ffi/screens/setup/gate.hpp"
#include "velunor/ffi/screens/setup/session_end.hpp"
#include "velunor/ffi/screens/setup/setup_bridges.hpp"

namespace velunor::ffi::screens::setup {

features::setup::SetupPorts setup_ports(const SetupContext& context, const generated::SetupScreenPorts& ports) {
  const auto& parts = context.parts;
  // One bridge signs in and, without a server client, signs out.
  auto identity = std::make_shared<ports::IdentityBridge>(ports.identity);
  features::setup::SetupPorts out;
  out.sign_in = identity;
  if (context.client) {
    out.session_end = std::make_shared<CoreSessionEnd>(context.client->sign_out, parts.session_ends);
  } else {
    out.session_end = std::make_shared<CoreSessionEnd>(std::shared_ptr<client::signer::IdentityProvider>(identity),
                                                       parts.session_ends);
  }
  out.local = std::make_shared<LocalBridge>(ports.local);
  out.signals = std::make_shared<SignalsBridge>(ports.signals, parts.session_ends);
  out.platform = std::make_shared<settings::PlatformSettingsBridge>(ports.platform_settings);
  if (context.client) {
    out.device_gate = EnrollmentGate::over(*context.client, parts.context->build(), ports.this_device);
  }
  out.hotkey = settings::bridged<HotkeyBridge>(ports.hotkey);
  out.keys = settings::bridged<KeysBridge>(ports.keys);
  out.keyboard = settings::bridged<settings::KeyboardBridge>(ports.keyboard);
  out.trust = settings::bridged<TrustBridge>(ports.trust);
  out.microphone = std::make_shared<ports::PermissionBridge>(ports.microphone);
  out.microphone_rows = settings::bridged<settings::RowsBridge>(ports.rows);
  out.practice = context.practice;
  if (context.client) {
    const client::caching_control::PlatformControlClient control(context.client->caching,
                                                                 context.client->platform_support);
    out.context_preference = std::make_shared<features::settings::source::SelectedPreferences>(control);
    out.profession_preference = std::make_shared<features::settings::source::SelectedPreferences>(control);
  }
  out.reliability = settings::bridged<settings::ReliabilityBridge>(ports.reliability);
  if (context.account) out.adoption = std::make_shared<AccountScreenAdoption>(context.account);
  return out;
}

std::shared_ptr<SetupScreen> SetupScreen::spawn(const SetupContext& context, const generated::SetupScreenPorts& ports) {
  std::shared_ptr<const async::ClientClock> clock;
  if (context.client) {
    clock = context.client->clock;
  } else {
    clock = std::make_shared<const async::SystemClientClock>();
  }
  auto host = std::make_shared<const features::setup::SetupHost>(features::setup::SetupHost::spawn(
      context.runtime, setup_ports(context, ports), context.parts.ports(), std::move(clock), *context.parts.context));
  return std::shared_ptr<SetupScreen>(new SetupScreen(std::move(host)));
}

}  // namespace velunor::ffi::screens::setup
