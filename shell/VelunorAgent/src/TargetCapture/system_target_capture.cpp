#include "VelunorAgent/TargetCapture/system_target_capture.hpp"

#include <utility>

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"

namespace VelunorAgent::SystemTargetCapture {

std::shared_ptr<FocusedTargetCapture> make(Desktop desktop, std::shared_ptr<AccessibilityPermission> trust,
                                           std::shared_ptr<ApplicationActivations> activations,
                                           std::shared_ptr<const LocalPreferences> preferences,
                                           ApplicationPolicyCheck applicationPolicy, TargetIdSource ids) {
  AccessibilityTargetCapture::Parts parts;
  parts.trust = std::move(trust);
  parts.tree = std::move(desktop.tree);
  parts.apps = std::make_shared<WorkspaceRunningApplications>(desktop.workspace, desktop.queue);
  parts.activations = std::move(activations);
  parts.ownPid = desktop.workspace.ownProcessIdentifier();
  parts.inputActivity = std::move(desktop.inputActivity);
  parts.preferClipboardInsertion = [preferences] {
    return preferences && preferences->preferClipboardInsertion() && preferences->clipboardFallbackConsent();
  };
  parts.allowOpaquePaste = [preferences] { return preferences && preferences->clipboardFallbackConsent(); };
  parts.applicationPolicy = std::move(applicationPolicy);
  parts.ids = std::move(ids);
  parts.queue = &desktop.queue;
  return std::make_shared<AccessibilityTargetCapture>(std::move(parts));
}

}  // namespace VelunorAgent::SystemTargetCapture
