#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/execution_observer.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorCore/generated/session_ports.hpp"
#include "VelunorPorts/desktop_core_observer.hpp"
#include "VelunorPorts/desktop_disruptions.hpp"
#include "VelunorPorts/desktop_focused_target.hpp"
#include "VelunorPorts/desktop_microphone.hpp"
#include "VelunorPorts/desktop_microphone_inputs.hpp"
#include "VelunorPorts/desktop_text_inserter.hpp"
#include "VelunorPorts/desktop_trigger.hpp"

namespace VelunorPlatform {
class Accessibility;
class SoundSources;
class Host;
class HostClock;
class Pasteboard;
class Workspace;
}  // namespace VelunorPlatform

namespace VelunorPorts {

// The platform facilities the dictation's adapters work through; they
// outlive the bundle.
struct DictationDesktop {
  VelunorAgent::DesktopBackends backends;
  VelunorPlatform::Workspace& workspace;
  VelunorPlatform::Pasteboard& pasteboard;
  VelunorPlatform::HostClock& clock;
  VelunorPlatform::Host& host;
  VelunorPlatform::MainQueue& queue;
};

// The adapters of the dictation session, made once per process and kept
// for its whole life; the core holds them through the session ports it is
// given. Building them cannot fail. Main thread.
class DesktopDictationPorts {
 public:
  using ClipboardHandler = std::function<void(const VelunorAgent::ClipboardReport&)>;
  using DiagnosticHandler = std::function<void(const VelunorAgent::InsertionDiagnostic&)>;

  // `clipboard` and `onDiagnostic` run on the main thread; either handler
  // and the observer may be absent.
  DesktopDictationPorts(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                        VelunorAgent::ApplicationPolicyCheck applicationPolicy, ClipboardHandler clipboard,
                        DiagnosticHandler onDiagnostic, std::shared_ptr<VelunorAgent::ExecutionObserver> observer,
                        DictationDesktop desktop);

  // A new set of session ports around the same long-lived adapters, with the
  // reliability setup given (or none).
  VelunorCore::SessionPorts ports(std::optional<VelunorCore::ReliabilitySetup> reliability) const;

  const std::shared_ptr<DesktopTrigger>& trigger() const noexcept { return trigger_; }
  const std::shared_ptr<DesktopCoreObserver>& observer() const noexcept { return observer_; }
  const std::shared_ptr<DesktopMicrophone>& microphone() const noexcept { return microphone_; }
  const std::shared_ptr<DesktopMicrophoneInputs>& inputs() const noexcept { return inputs_; }
  const std::shared_ptr<DesktopDisruptions>& disruptions() const noexcept { return disruptions_; }
  const std::shared_ptr<DesktopFocusedTarget>& targets() const noexcept { return targets_; }
  const std::shared_ptr<DesktopTextInserter>& inserter() const noexcept { return inserter_; }
  const std::shared_ptr<VelunorAgent::LocalPreferences>& preferences() const noexcept { return preferences_; }

 private:
  DictationDesktop desktop_;
  std::shared_ptr<DesktopTrigger> trigger_;
  std::shared_ptr<DesktopCoreObserver> observer_;
  std::shared_ptr<DesktopMicrophone> microphone_;
  std::shared_ptr<DesktopMicrophoneInputs> inputs_;
  std::shared_ptr<DesktopDisruptions> disruptions_;
  std::shared_ptr<DesktopFocusedTarget> targets_;
  std::shared_ptr<DesktopTextInserter> inserter_;
  std::shared_ptr<VelunorAgent::LocalPreferences> preferences_;
};

}  // namespace VelunorPorts
