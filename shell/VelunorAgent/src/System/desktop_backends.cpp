#include "VelunorAgent/System/desktop_backends.hpp"

#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorAgent/Recording/local_key_monitor.hpp"
#include "VelunorAgent/Shortcuts/keyboard_settings_shortcuts.hpp"
#include "VelunorAgent/Tap/event_tap_key_source.hpp"
#include "VelunorPlatform/Audio/sound_sources.hpp"

namespace VelunorAgent {

SystemActionExecution::Desktop executionDesktop(const DesktopBackends& backends,
                                                VelunorPlatform::Pasteboard& pasteboard,
                                                VelunorPlatform::HostClock& clock, VelunorPlatform::MainQueue& queue) {
  return {backends.tree,
          backends.writer,
          backends.pasteMenu,
          backends.keyboardPaste,
          backends.inputActivity,
          pasteboard,
          clock,
          queue,
          backends.primarySelection};
}

}  // namespace VelunorAgent

namespace VelunorAgent::SystemDesktopBackends {

DesktopBackends make(Desktop desktop) {
  auto* keyboard = &desktop.keyboard;
  auto* sources = &desktop.sources;
  auto* queue = &desktop.queue;
  return {
      .keyboardPaste = std::make_shared<SystemKeyboardPaste>(desktop.keyboard),
      .inputActivity = [keyboard]() -> std::optional<InputActivityRevision> {
        return InputActivityRevision::current(*keyboard);
      },
      .keyTap = std::make_shared<EventTapKeySource>(desktop.keyboard, desktop.workspace),
      .keyMonitor = std::make_shared<LocalKeyMonitor>(desktop.keyboard),
      .shortcuts = std::make_shared<KeyboardSettingsShortcuts>(desktop.keyboard),
      .capture = [queue, sources]() -> std::unique_ptr<AudioCaptureBackend> {
        return std::make_unique<RecordCaptureBackend>(*queue, *sources);
      },
      // The meter records through a capture of its own, as on the sound
      // server's desktop.
      .levelMeter = [queue, sources]() -> std::unique_ptr<InputLevelMeter> {
        return std::make_unique<BackendLevelMeter>(std::make_unique<RecordCaptureBackend>(*queue, *sources));
      },
      .inputs = [sources]() -> std::unique_ptr<MicrophoneInputs> {
        return std::make_unique<SystemMicrophoneInputs>(*sources);
      },
      .microphonePermission = std::make_shared<SystemMicrophonePermission>(desktop.sources),
      .captureNow = [sources] { return sources->now(); },
  };
}

}  // namespace VelunorAgent::SystemDesktopBackends
