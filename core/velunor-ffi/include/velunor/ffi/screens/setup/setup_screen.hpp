#pragma once

#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/setup/setup_host.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"
#include "velunor/ffi/screens/content/account_screen.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"
#include "velunor/ffi/screens/settings/key_recording_screen.hpp"
#include "velunor/session/session/session_practice.hpp"

namespace velunor::ffi::screens::setup {

// What the core hands the setup screen besides the shell's ports. The
// session ends of the parts reach the core, weakly.
struct SetupContext {
  async::RuntimeHandle runtime;
  ScreenParts parts;
  // Absent in a core without a server client: then there is no device gate
  // and no server preference, and signing out signs the identity out only.
  std::optional<core::ClientParts> client;
  // Null without a dictation handle.
  std::shared_ptr<session::PracticeDictation> practice;
  // Null when the core has no account screen.
  std::shared_ptr<content::AccountScreen> account;
};

// The setup flow's ports over the shell's and the core's, each optional one
// absent when its source is.
features::setup::SetupPorts setup_ports(const SetupContext& context, const generated::SetupScreenPorts& ports);

using SetupHosted = HostedScreen<features::setup::SetupHost, features::generated::SetupScreenIntent,
                                 features::generated::SetupScreenState>;

// The first-run setup window as the shell holds it.
class SetupScreen final : public SetupHosted {
 public:
  // Runs on the calling thread and only makes objects and the host's task.
  static std::shared_ptr<SetupScreen> spawn(const SetupContext& context, const generated::SetupScreenPorts& ports);

  // The key recording sheet the shortcut page opened, while it is open.
  std::optional<std::shared_ptr<settings::KeyRecordingScreen>> recording_sheet() const {
    return settings::sheet_screen(host_of().recording_sheet());
  }
  // Reads the device's setup values on the calling thread.
  bool setup_completed() const { return host_of().setup_completed(); }

 private:
  using SetupHosted::SetupHosted;
};

}  // namespace velunor::ffi::screens::setup
