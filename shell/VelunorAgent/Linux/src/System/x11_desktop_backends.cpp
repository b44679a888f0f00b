#include "VelunorAgent/Linux/System/x11_desktop_backends.hpp"

#include <chrono>

#include "VelunorAgent/Execution/menuless_paste_menu.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorAgent/Linux/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/Execution/atspi_accessibility_writer.hpp"
#include "VelunorAgent/Linux/Execution/atspi_selection_mover.hpp"
#include "VelunorAgent/Linux/Execution/xtest_keyboard_paste.hpp"
#include "VelunorAgent/Linux/Keys/synthetic_keys.hpp"
#include "VelunorAgent/Linux/Microphone/pulse_capture_backend.hpp"
#include "VelunorAgent/Linux/Microphone/pulse_microphone_inputs.hpp"
#include "VelunorAgent/Linux/Microphone/pulse_microphone_permission.hpp"
#include "VelunorAgent/Linux/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/Shortcuts/x11_grab_shortcuts.hpp"
#include "VelunorAgent/Linux/Tap/xinput_activity.hpp"
#include "VelunorAgent/Linux/Tap/xinput_key_source.hpp"
#include "VelunorAgent/Recording/tap_key_monitor.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent::Linux::X11DesktopBackends {

std::expected<DesktopBackends, std::string> make(Desktop desktop) {
  auto tree = AtspiAccessibilityTree::connect();
  if (!tree) return std::unexpected("the accessibility bus does not answer");
  // The paste's keys pass by the hold key's tap, which shares what was sent.
  const auto sent = std::make_shared<SyntheticKeys>();
  auto* workspace = &desktop.workspace;
  // Without XInput 2 there are no counters, as without the key source.
  const auto activity = XInputActivity::connect(desktop.display);
  auto* sound = &desktop.sound;
  return DesktopBackends{
      .tree = tree,
      .writer = std::make_shared<AtspiAccessibilityWriter>(tree),
      .selection = std::make_shared<AtspiSelectionMover>(tree),
      .trust = std::make_shared<SystemAccessibilityPermission>([](bool prompt) { return isAccessibilityTrusted(prompt); }),
      .pasteMenu = std::make_shared<MenulessPasteMenu>(),
      .keyboardPaste = std::make_shared<XTestKeyboardPaste>(
          desktop.display,
          [workspace](std::int32_t pid) -> std::optional<std::string> {
            const auto application = workspace->runningApplication(pid);
            return application ? application->bundleIdentifier() : std::nullopt;
          },
          sent),
      .inputActivity = [activity]() -> std::optional<InputActivityRevision> {
        if (!activity) return std::nullopt;
        return activity->current();
      },
      .keyTap = std::make_shared<XInputKeySource>(desktop.display, sent),
      .keyMonitor = std::make_shared<TapKeyMonitor>(std::make_shared<XInputKeySource>(desktop.display)),
      .shortcuts = std::make_shared<X11GrabShortcuts>(desktop.display),
      .capture = [sound]() -> std::unique_ptr<AudioCaptureBackend> {
        return std::make_unique<PulseCaptureBackend>(*sound);
      },
      .levelMeter = [sound]() -> std::unique_ptr<InputLevelMeter> {
        return std::make_unique<BackendLevelMeter>(std::make_unique<PulseCaptureBackend>(*sound));
      },
      .inputs = [sound]() -> std::unique_ptr<MicrophoneInputs> {
        return std::make_unique<PulseMicrophoneInputs>(*sound);
      },
      .microphonePermission = pulseMicrophonePermission(desktop.sound),
      .captureNow = [] { return std::chrono::steady_clock::now().time_since_epoch(); },
  };
}

}  // namespace VelunorAgent::Linux::X11DesktopBackends
