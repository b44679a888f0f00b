#include "VelunorAgent/System/desktop_backends.hpp"

#include "VelunorAgent/Accessibility/system_accessibility_tree.hpp"
#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/Execution/system_paste_menu.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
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
  auto* sources = &desktop.sources;
  auto* queue = &desktop.queue;
  return {
      .tree = std::make_shared<SystemAccessibilityTree>(desktop.accessibility, desktop.clock, desktop.queue),
      .writer = std::make_shared<SystemAccessibilityWriter>(desktop.accessibility),
      .selection = std::make_shared<SystemSelectionMover>(desktop.accessibility),
      .trust = std::make_shared<SystemAccessibilityPermission>(desktop.accessibility),
      .pasteMenu = std::make_shared<SystemPasteMenu>(desktop.accessibility),
      .keyboardPaste = desktop.keys.keyboardPaste,
      .inputActivity = desktop.keys.inputActivity,
      .keyTap = desktop.keys.keyTap,
      .holdKeys = desktop.keys.holdKeys,
      .keyMonitor = desktop.keys.keyMonitor,
      .shortcuts = desktop.keys.shortcuts,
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
