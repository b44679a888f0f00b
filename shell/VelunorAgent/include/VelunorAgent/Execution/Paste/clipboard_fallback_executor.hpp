#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Paste/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/clipboard_eligibility.hpp"
#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion_executor.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Execution/Paste/paste_only_continuation.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"

namespace VelunorAgent {

class AccessibilityTree;
class SecureTargetDetection;

// Writes an action through the pasteboard and a paste: at once for fields
// that take text only by paste and for clipboard editors, and after a
// direct write that the field refused without a change. The user's
// pasteboard is saved first and put back afterwards. Main thread.
class ClipboardFallbackExecutor final : public DictationActionExecutor {
 public:
  using Route = AutomaticPasteRoute<VelunorPlatform::AccessibilityElement>;
  using Menu = PasteMenu<Route>;

  // The longest wait for the user to let go of modifier keys, which would
  // turn a synthesised paste into another shortcut, and its step.
  static constexpr std::chrono::milliseconds modifierWaitLimit{300};
  static constexpr std::chrono::milliseconds modifierWaitStep{50};
  // After the settle schedule, the longest further wait for a field that
  // takes only a paste, or one that has not shown the text, to take the
  // text a pasteboard that tells has not yet seen taken, and its step: the
  // user's contents must not be put back before the target has read the
  // dictation.
  static constexpr std::chrono::milliseconds takeWaitLimit{3000};
  static constexpr std::chrono::milliseconds takeWaitStep{100};

  struct Parts {
    std::shared_ptr<DirectInsertionExecutor> direct;
    // This executor's own gate, with its own policy and hooks.
    ActionGate actions;
    std::shared_ptr<AccessibilityTree> tree;
    std::shared_ptr<SecureTargetDetection> detection;
    std::shared_ptr<Menu> menu;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<ClipboardFallbackConsent> consent;
    std::shared_ptr<FallbackClock> clock;
    std::shared_ptr<PasteOnlyContinuation> continuation;
    std::function<void(const ClipboardOutcome&)> onOutcome;
    std::function<void(const InsertionDiagnostic&)> onDiagnostic;
    VelunorPlatform::MainQueue* queue = nullptr;
    // The primary selection, which a keystroke such as xterm's Shift+Insert
    // pastes: set beside the pasteboard for such a paste and given back with
    // it; none where the desktop has none this process may set (such a
    // paste is then not made).
    std::shared_ptr<Pasteboard> primary;
  };

  // The execution, and how the fallback went whenever it was considered.
  struct Performed {
    VelunorCore::ActionExecution execution;
    std::optional<ClipboardOutcome> outcome;
  };

  explicit ClipboardFallbackExecutor(Parts parts) : parts_(std::move(parts)) {}

  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;
  // The action with its outcome, recorded for the diagnostic when one is
  // wanted.
  boost::asio::awaitable<Performed> perform(VelunorCore::InsertionRequest action, ClearedTarget target,
                                            VelunorCore::RevalidationSnapshot snapshot,
                                            VelunorCore::TargetSignals signals, std::shared_ptr<ActionLease> lease);

  // The recorder of the action in progress, none between actions.
  std::shared_ptr<InsertionDiagnosticRecorder> activeDiagnostic() const { return activeDiagnostic_.lock(); }
  void setDiagnosticDetailEnabled(std::function<bool()> enabled) { diagnosticDetailEnabled_ = std::move(enabled); }
  void setOnDiagnosticStep(InsertionDiagnosticRecorder::StepHook hook) { onDiagnosticStep_ = std::move(hook); }
  // The hooks the chain set, for an observer to chain onto.
  const std::function<void(const ClipboardOutcome&)>& onOutcome() const noexcept { return parts_.onOutcome; }
  void setOnOutcome(std::function<void(const ClipboardOutcome&)> hook) { parts_.onOutcome = std::move(hook); }
  const std::function<void(const InsertionDiagnostic&)>& onDiagnostic() const noexcept { return parts_.onDiagnostic; }
  void setOnDiagnostic(std::function<void(const InsertionDiagnostic&)> hook) { parts_.onDiagnostic = std::move(hook); }
  const std::shared_ptr<FallbackClock>& clock() const noexcept { return parts_.clock; }
  // True from the start of a paste's snapshot until its answer.
  bool pending() const noexcept { return pending_; }

  // What a restore did to the report: a pasteboard left holding dictated
  // text turns an unverified report into a restore failure, with a notice.
  struct Composed {
    VelunorCore::ActionReport report;
    std::optional<ClipboardNotice> notice;
    friend bool operator==(const Composed&, const Composed&) = default;
  };

  // The text a paste carries: an insertion's or a replacement's, nothing
  // for any other edit.
  static std::string clipboardText(const VelunorCore::InsertionRequest& action);
  // Puts the snapshot back only while the pasteboard still holds this
  // executor's write, the one that made the change of owner `ours`.
  static boost::asio::awaitable<RestoreOutcome> restore(PasteboardSnapshot snapshot, OwnerChange ours, Pasteboard& on);
  static Composed compose(VelunorCore::ActionReport report, RestoreOutcome restore);
  // The outcome of giving two pasteboards back, the worse of the two.
  static RestoreOutcome worse(RestoreOutcome one, RestoreOutcome other) noexcept;
  // Whether a press needs no wait before the pasteboard changes again: for
  // fields that cannot be read back, and for the others.
  static bool pressSettled(const std::optional<VelunorCore::InsertionTrace>& trace);
  static bool settled(const std::optional<VelunorCore::InsertionTrace>& trace);
  // Gives the paste time to land, through the settle schedule, and answers
  // `applied` as soon as a re-read of a pending readback matches. The trace
  // is brought up to date in place.
  static boost::asio::awaitable<VelunorCore::ActionReport> settle(
      VelunorCore::ActionReport report, std::optional<VelunorCore::InsertionTrace>& trace,
      std::shared_ptr<VelunorCore::PendingReadback> pending, bool pasteOnly, std::string actionId,
      std::shared_ptr<InsertionDiagnosticRecorder> diagnostic, FallbackClock& clock);

 private:
  class Attempt;

  // Whether another program has taken the text from the pasteboard, waiting
  // up to the limit while none has; none when the pasteboard does not tell.
  static boost::asio::awaitable<std::optional<bool>> takenByTarget(Pasteboard& from, FallbackClock& clock);
  boost::asio::awaitable<Performed> performRecorded(VelunorCore::InsertionRequest action, ClearedTarget target,
                                                    VelunorCore::RevalidationSnapshot snapshot,
                                                    VelunorCore::TargetSignals signals,
                                                    std::shared_ptr<ActionLease> lease,
                                                    std::shared_ptr<InsertionDiagnosticRecorder> diagnostic);

  Parts parts_;
  bool pending_ = false;
  std::weak_ptr<InsertionDiagnosticRecorder> activeDiagnostic_;
  std::function<bool()> diagnosticDetailEnabled_ = [] { return false; };
  InsertionDiagnosticRecorder::StepHook onDiagnosticStep_;
};

}  // namespace VelunorAgent
