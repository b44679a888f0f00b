#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"

namespace VelunorCore {
class ActionLedger;
}  // namespace VelunorCore

namespace VelunorPlatform {
class Accessibility;
class HostClock;
class MainQueue;
class Pasteboard;
}  // namespace VelunorPlatform

namespace VelunorAgent {

class AccessibilityPermission;
class ExecutionObserver;
class FocusedTargetCapture;
class LocalPreferences;
class SecureTargetDetection;

// The outermost layer: each action identifier runs at most once, and a
// repeat answers what the core's ledger recorded for it. Main thread.
class DeduplicatingActionExecutor final : public DictationActionExecutor {
 public:
  DeduplicatingActionExecutor(std::shared_ptr<DictationActionExecutor> inner,
                              std::shared_ptr<VelunorCore::ActionLedger> ledger,
                              std::function<void(const InsertionDiagnostic&)> onDiagnostic,
                              std::shared_ptr<ExecutionObserver> observer)
      : inner_(std::move(inner)),
        ledger_(std::move(ledger)),
        onDiagnostic_(std::move(onDiagnostic)),
        observer_(std::move(observer)) {}

  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;

 private:
  std::shared_ptr<DictationActionExecutor> inner_;
  std::shared_ptr<VelunorCore::ActionLedger> ledger_;
  std::function<void(const InsertionDiagnostic&)> onDiagnostic_;
  std::shared_ptr<ExecutionObserver> observer_;
};

// Opens one observation per action and closes it with the execution and
// the facts of the target the action was finally written to.
class ObservedActionExecutor final : public DictationActionExecutor {
 public:
  ObservedActionExecutor(std::shared_ptr<DictationActionExecutor> inner, std::shared_ptr<ExecutionObserver> observer)
      : inner_(std::move(inner)), observer_(std::move(observer)) {}

  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;

 private:
  std::shared_ptr<DictationActionExecutor> inner_;
  std::shared_ptr<ExecutionObserver> observer_;
};

// Writes nothing: every action fails as unsupported.
class DeclinedActionExecutor final : public DictationActionExecutor {
 public:
  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;
};

namespace SystemActionExecution {

// The desktop services the chain writes through; they outlive it.
struct Desktop {
  std::shared_ptr<AccessibilityTree> tree;
  std::shared_ptr<AccessibilityWriter> writer;
  // The paste's routes: the target's menu item, else the keystroke.
  std::shared_ptr<PasteMenu<VelunorPlatform::AccessibilityElement>> pasteMenu;
  std::shared_ptr<KeyboardPaste> keyboardPaste;
  // The user's input so far; none where the desktop does not count it.
  std::function<std::optional<InputActivityRevision>()> inputActivity;
  VelunorPlatform::Pasteboard& pasteboard;
  VelunorPlatform::HostClock& clock;
  VelunorPlatform::MainQueue& queue;
  // The selection a paste keystroke such as Shift+Insert takes, where there
  // is one.
  std::shared_ptr<VelunorPlatform::Pasteboard> primary{};
};

// The whole insertion chain, outermost first: de-duplication, observation
// when there is an observer, re-aiming, the clipboard fallback and the
// direct write. Every hook holds the observer weakly.
std::shared_ptr<DictationActionExecutor> make(
    std::shared_ptr<AccessibilityPermission> trust, std::shared_ptr<SecureTargetDetection> detection,
    std::shared_ptr<FocusedTargetCapture> capture, std::shared_ptr<LocalPreferences> preferences,
    std::function<void(const ClipboardReport&)> clipboard, std::function<void()> onWrite,
    std::function<void(const InsertionDiagnostic&)> onDiagnostic, ApplicationPolicyCheck applicationPolicy,
    std::shared_ptr<ExecutionObserver> observer, Desktop desktop);

}  // namespace SystemActionExecution

}  // namespace VelunorAgent
