#pragma once

#include <optional>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Registration/registration_status.hpp"
#include "VelunorCore/generated/settings_ports.hpp"

namespace VelunorPorts {

// Hold keys cross between the shell and the core by their stored names,
// never by position, so that neither side's order of keys matters. None
// when the other side knows no key of that name.
std::optional<VelunorCore::HoldKey> coreKey(VelunorAgent::HoldToTalkKey key);
std::optional<VelunorAgent::HoldToTalkKey> shellKey(VelunorCore::HoldKey key);

// The core's form of a registration status, for every shell module that
// shows it. A failure keeps its key but not its reason; a status naming a
// key the core does not know is noKey.
VelunorCore::KeyRegistration keyRegistration(const VelunorAgent::RegistrationStatus& status);

// The core's form of the replace-selection shortcut's status; a shortcut on
// a key the core does not know cannot be offered.
VelunorCore::ReplacementShortcut replacementShortcut(const VelunorAgent::ReplacementShortcutStatus& status);

}  // namespace VelunorPorts
