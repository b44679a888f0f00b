#include "common/System/session_backends.hpp"

#include <chrono>
#include <utility>

#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/common/Execution/atspi_accessibility_writer.hpp"
#include "VelunorAgent/Linux/common/Execution/atspi_paste_menu.hpp"
#include "VelunorAgent/Linux/common/Execution/atspi_selection_mover.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_microphone_inputs.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_microphone_permission.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorPlatform/Audio/record_stream.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent::Linux {

ApplicationOf applicationNamer(VelunorPlatform::Workspace& workspace, std::shared_ptr<AccessibilityTree> tree) {
  return [workspace = &workspace, tree = std::move(tree)](std::int32_t pid) -> PasteProgram {
    const auto application = workspace->runningApplication(pid);
    PasteProgram program{application ? application->bundleIdentifier() : std::nullopt};
    // What the program's focused widget is, as the bus tells it now: the
    // keystroke goes to the widget with the keyboard.
    if (tree) {
      const auto onBus = tree->application(pid);
      if (const auto focused = tree->focusedElement(onBus))
        program.terminalWidget = tree->isTerminal(*focused).value_or(false);
    }
    return program;
  };
}

std::expected<DesktopBackends, std::string> sessionBackends(PulseServer& sound, BusPatience patience,
                                                            AtspiAccessibilityTree::ActiveWindow activeWindow) {
  auto tree = AtspiAccessibilityTree::connect(std::move(activeWindow), patience);
  if (!tree) return std::unexpected("the accessibility bus does not answer");
  auto* server = &sound;
  return DesktopBackends{
      .tree = tree,
      .writer = std::make_shared<AtspiAccessibilityWriter>(tree),
      .selection = std::make_shared<AtspiSelectionMover>(tree),
      .trust = std::make_shared<CheckedAccessibilityPermission>(
          [patience](bool prompt) { return isAccessibilityTrusted(prompt, patience); }),
      // The keystroke is the paste's route, but in a Qt program's web
      // page, which carries a keystroke out twice while the bus listens:
      // there its menu's paste item is.
      .pasteMenu = std::make_shared<AtspiPasteMenu>(),
      .capture = [server]() -> std::unique_ptr<AudioCaptureBackend> {
        return std::make_unique<RecordCaptureBackend>(server->queue(), server->recorder());
      },
      .levelMeter = [server]() -> std::unique_ptr<InputLevelMeter> {
        return std::make_unique<BackendLevelMeter>(
            std::make_unique<RecordCaptureBackend>(server->queue(), server->recorder()));
      },
      .inputs = [server]() -> std::unique_ptr<MicrophoneInputs> {
        return std::make_unique<PulseMicrophoneInputs>(*server);
      },
      .microphonePermission = pulseMicrophonePermission(sound),
      .captureNow = [server] { return server->recorder().now(); },
  };
}

}  // namespace VelunorAgent::Linux
