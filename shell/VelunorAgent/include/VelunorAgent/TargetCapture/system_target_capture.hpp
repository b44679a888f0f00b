#pragma once

#include <memory>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorPlatform/Accessibility/accessibility.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent::SystemTargetCapture {

// The platform facilities the system capture reads through; they outlive
// the capture.
struct Desktop {
  VelunorPlatform::Accessibility& accessibility;
  VelunorPlatform::HostClock& clock;
  VelunorPlatform::Workspace& workspace;
  VelunorPlatform::KeyboardEvents& events;
  VelunorPlatform::MainQueue& queue;
};

// The capture of whatever application has focus, over the system tree and
// the workspace, with the built-in tables and this process as its own.
// Clipboard insertion is preferred only while the user also consents to the
// clipboard fallback; without preferences both read as off.
std::shared_ptr<FocusedTargetCapture> make(Desktop desktop, std::shared_ptr<AccessibilityPermission> trust,
                                           std::shared_ptr<ApplicationActivations> activations,
                                           std::shared_ptr<const LocalPreferences> preferences,
                                           ApplicationPolicyCheck applicationPolicy,
                                           TargetIdSource ids = randomTargetIds());

}  // namespace VelunorAgent::SystemTargetCapture
