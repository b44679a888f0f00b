#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent::SystemTargetCapture {

// What the capture reads through; it outlives the capture.
struct Desktop {
  std::shared_ptr<AccessibilityTree> tree;
  // The user's input so far; none when it could not be read, and empty
  // where the desktop does not count it.
  std::function<std::optional<InputActivityRevision>()> inputActivity;
  VelunorPlatform::Workspace& workspace;
  VelunorPlatform::MainQueue& queue;
};

// The capture of whatever application has focus, over the desktop's tree
// and the workspace, with the built-in tables and this process as its own.
// Clipboard insertion is preferred only while the user also consents to the
// clipboard fallback; without preferences both read as off.
std::shared_ptr<FocusedTargetCapture> make(Desktop desktop, std::shared_ptr<AccessibilityPermission> trust,
                                           std::shared_ptr<ApplicationActivations> activations,
                                           std::shared_ptr<const LocalPreferences> preferences,
                                           ApplicationPolicyCheck applicationPolicy,
                                           TargetIdSource ids = randomTargetIds());

}  // namespace VelunorAgent::SystemTargetCapture
