#pragma once

#include <memory>
#include <optional>

#include "velunor/features/settings/host/settings_host.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"

namespace velunor::ffi::screens::settings {

// The bridge over a shell service the shell may have none of, or none.
template <class Bridge, class Shell>
std::shared_ptr<Bridge> bridged(const std::optional<std::shared_ptr<Shell>>& shell) {
  if (!shell || !*shell) return nullptr;
  return std::make_shared<Bridge>(*shell);
}

// The settings screen's ports over the shell's: each wrapped in its bridge.
// A service the shell has none of (updater, reliability switch, installer)
// and an absent microphone list leave the screen's port absent.
features::settings::host::SettingsPorts bridged_ports(const generated::SettingsPorts& ports,
                                                      std::shared_ptr<generated::MicrophoneInputsScreen> rows);

}  // namespace velunor::ffi::screens::settings
