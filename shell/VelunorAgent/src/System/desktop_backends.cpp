#include "VelunorAgent/System/desktop_backends.hpp"

#include "VelunorAgent/Capture/record_capture_backend.hpp"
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
