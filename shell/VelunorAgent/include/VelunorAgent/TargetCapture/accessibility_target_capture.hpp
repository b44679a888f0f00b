#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/TargetCapture/focused_target_capture.hpp"
#include "VelunorAgent/TargetCapture/target_ids.hpp"
#include "VelunorAgent/Targets/application_limits.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent {

// Whether the application policy allows every one of the operations in the
// application of that bundle identifier.
using ApplicationPolicyCheck =
    std::function<bool(std::string_view bundleId, const std::set<ApplicationPolicyOperation>& operations)>;

// The focused-target capture over the accessibility tree, the workspace and
// the trust check. One lives for the whole process; every operation runs on
// the main thread and stops the process when called elsewhere.
class AccessibilityTargetCapture final : public FocusedTargetCapture,
                                         public std::enable_shared_from_this<AccessibilityTargetCapture> {
 public:
  // Which application is captured: that process, or whichever has focus
  // when none is named.
  struct Scope {
    std::optional<std::int32_t> application;
  };

  struct Parts {
    std::shared_ptr<AccessibilityPermission> trust;
    std::shared_ptr<AccessibilityTree> tree;
    std::shared_ptr<RunningApplications> apps;
    std::shared_ptr<ApplicationActivations> activations;
    Scope scope;
    std::int32_t ownPid = 0;
    const ApplicationLimits* limits = &ApplicationLimits::builtIn();
    const PasteOnlyTargets* pasteOnly = &PasteOnlyTargets::builtIn();
    // The key and button counters now; absent when they cannot be read,
    // and empty where the desktop counts no presses.
    std::function<std::optional<InputActivityRevision>()> inputActivity;
    // Both read at each use.
    std::function<bool()> preferClipboardInsertion;
    std::function<bool()> allowOpaquePaste;
    ApplicationPolicyCheck applicationPolicy;
    TargetIdSource ids;
    VelunorPlatform::MainQueue* queue = nullptr;
  };

  explicit AccessibilityTargetCapture(Parts parts) : parts_(std::move(parts)) {}

  TargetCaptureResult<PendingTarget> begin() override;
  TargetCaptureResult<CapturedTarget> complete(const PendingTarget& pending) override;
  TargetComparison compare(const CapturedTarget& captured) override;
  TargetCaptureResult<TargetShape> recheckShape(const CapturedTarget& captured) override;
  std::optional<std::string> applicationName(const PendingTarget& pending) override;
  // Stops the watch that runs, without telling its handler, and starts a
  // new one. A watch that cannot observe the element still runs on
  // activations and termination.
  std::shared_ptr<FocusWatch> watch(const CapturedTarget& captured, FocusWatch::Handler handler) override;

 private:
  using Element = AccessibilityTree::Element;

  void requireMain(std::string_view operation) const;
  bool trusted() const;
  ElementRead<Element> focusedApplication();
  TargetCaptureResult<ElementShape> shapeOf(const Element& element);
  // What begin has found so far, which its steps share.
  struct Beginning;
  // The focused application, its process and its bundle identifier.
  std::optional<TargetCaptureFailure> identifyApplication(Beginning& found);
  // The application's focused element and its shape, when it has one.
  std::optional<TargetCaptureFailure> adoptFocused(Beginning& found);
  // Where the capture settles, the focused element read again when it is
  // no text element, unless focus, the process or the person moved.
  std::optional<TargetCaptureFailure> settleFocus(Beginning& found);
  // The focused window, which serves a terminal that shows no field.
  std::optional<TargetCaptureFailure> findWindow(Beginning& found);
  // The pending target of what was found, marked when it is this
  // application's practice field or template preview.
  PendingTarget pendingOf(Beginning& found);
  void compareAndReport(const CapturedTarget& captured, FocusWatch& watch);

  Parts parts_;
  std::shared_ptr<FocusWatch> running_;
};

}  // namespace VelunorAgent
