#include "VelunorPorts/desktop_dictation_ports.hpp"

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Execution/Direct/inserted_switch.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorAgent/TargetCapture/system_target_capture.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/desktop_capture_clock.hpp"
#include "VelunorPorts/desktop_local_prefs.hpp"
#include "VelunorPorts/desktop_microphone_permission.hpp"
#include "VelunorPorts/permission_and_copy_ports.hpp"

namespace VelunorPorts {

DesktopDictationPorts::DesktopDictationPorts(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                                             VelunorAgent::ApplicationPolicyCheck applicationPolicy,
                                             ClipboardHandler clipboard, DiagnosticHandler onDiagnostic,
                                             std::shared_ptr<VelunorAgent::ExecutionObserver> observer,
                                             DictationDesktop desktop)
    : desktop_(desktop),
      trigger_(std::make_shared<DesktopTrigger>(desktop.queue)),
      observer_(std::make_shared<DesktopCoreObserver>(desktop.queue)),
      microphone_(std::make_shared<DesktopMicrophone>(desktop.queue, desktop.backends.capture())),
      inputs_(std::make_shared<DesktopMicrophoneInputs>(desktop.queue, desktop.backends.inputs())),
      disruptions_(std::make_shared<DesktopDisruptions>(desktop.workspace, desktop.queue)),
      preferences_(std::move(preferences)) {
  auto& queue = desktop.queue;
  const auto& backends = desktop_.backends;
  const auto& trust = backends.trust;
  const auto activations = std::make_shared<VelunorAgent::WorkspaceActivations>(desktop.workspace);
  const auto capture =
      VelunorAgent::SystemTargetCapture::make({backends.tree, backends.inputActivity, desktop.workspace, queue}, trust,
                                              activations, preferences_, applicationPolicy);
  const auto detection = VelunorAgent::SystemSecureTargetDetection::make(capture, queue);
  const auto contexts = VelunorAgent::SystemContextCapture::make(backends.tree, queue, trust, detection);
  targets_ = std::make_shared<DesktopFocusedTarget>(capture, contexts, queue);
  auto chain = VelunorAgent::SystemActionExecution::make(
      trust, detection, capture, preferences_, std::move(clipboard), nullptr, std::move(onDiagnostic),
      applicationPolicy, std::move(observer),
      VelunorAgent::executionDesktop(backends, desktop.pasteboard, desktop.clock, queue));
  auto switcher = VelunorAgent::SystemInsertedSwitch::make(trust, detection, capture, applicationPolicy,
                                                           {backends.tree, backends.writer, backends.selection},
                                                           desktop.host, desktop.clock, queue);
  inserter_ = std::make_shared<DesktopTextInserter>(std::move(chain), targets_, std::move(switcher), queue);
}

VelunorCore::SessionPorts DesktopDictationPorts::ports(std::optional<VelunorCore::ReliabilitySetup> reliability) const {
  auto& queue = desktop_.queue;
  return {microphone_,
          std::make_shared<DesktopCaptureClock>(desktop_.backends.captureNow),
          std::make_shared<DesktopMicrophonePermission>(desktop_.backends.microphonePermission,
                                                        VelunorPlatform::backgroundExecutor(queue)),
          inputs_,
          targets_,
          inserter_,
          trigger_,
          std::make_shared<DesktopLocalPrefs>(preferences_, queue),
          disruptions_,
          std::make_shared<DesktopTextCopying>(desktop_.pasteboard, queue),
          observer_,
          std::move(reliability)};
}

}  // namespace VelunorPorts
