#include "VelunorAgent/Execution/system_action_execution.hpp"

#include <utility>
#include <variant>

#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Paste/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/clipboard_eligibility.hpp"
#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion_executor.hpp"
#include "VelunorAgent/Execution/execution_observer.hpp"
#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Execution/Paste/paste_only_continuation.hpp"
#include "VelunorAgent/Execution/retargeting_action_executor.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;

namespace {

// What the chain tells of an action it did not run itself.
InsertionDiagnostic unrun(const ClearedTarget& target, const ActionExecution& answer,
                          InsertionDiagnostic::LedgerDecision decision) {
  InsertionDiagnostic diagnostic;
  diagnostic.route = InsertionDiagnostic::routeOf(target.target.facts.insertion);
  diagnostic.result = InsertionDiagnostic::Outcome::of(answer);
  diagnostic.ledger = decision;
  return diagnostic;
}

InsertionDiagnostic::LedgerDecision decisionOf(VelunorCore::LedgerDecision decision) {
  // A decision the diagnostic does not name was never finished.
  return insertionLedgerDecision(VelunorCore::caseName(decision))
      .value_or(InsertionDiagnostic::LedgerDecision::invalidated);
}

}  // namespace

boost::asio::awaitable<ActionExecution> DeduplicatingActionExecutor::execute(VelunorCore::InsertionRequest action,
                                                                             ClearedTarget target,
                                                                             VelunorCore::RevalidationSnapshot snapshot,
                                                                             VelunorCore::TargetSignals signals,
                                                                             std::shared_ptr<ActionLease> lease) {
  const auto actionId = action.anchor.actionId;
  const auto claim = ledger_->claim(actionId, lease->isLive());
  if (std::holds_alternative<VelunorCore::LedgerClaim::claimed>(claim.value)) {
    auto execution = co_await inner_->execute(std::move(action), std::move(target), std::move(snapshot),
                                              std::move(signals), std::move(lease));
    ledger_->finish(actionId, execution);
    co_return execution;
  }
  if (const auto* duplicate = std::get_if<VelunorCore::LedgerClaim::duplicate>(&claim.value)) {
    if (onDiagnostic_) onDiagnostic_(unrun(target, duplicate->execution, decisionOf(duplicate->decision)));
    co_return duplicate->execution;
  }
  const ActionExecution invalidated{ActionExecution::invalidated{}};
  if (observer_) observer_->expired(action, target);
  if (onDiagnostic_) onDiagnostic_(unrun(target, invalidated, InsertionDiagnostic::LedgerDecision::expired));
  co_return invalidated;
}

boost::asio::awaitable<ActionExecution> ObservedActionExecutor::execute(VelunorCore::InsertionRequest action,
                                                                        ClearedTarget target,
                                                                        VelunorCore::RevalidationSnapshot snapshot,
                                                                        VelunorCore::TargetSignals signals,
                                                                        std::shared_ptr<ActionLease> lease) {
  const auto slot = observer_->opened(action, target);
  auto execution =
      co_await inner_->execute(std::move(action), std::move(target), std::move(snapshot), std::move(signals), lease);
  if (const auto& aimed = lease->aimed()) slot->facts = aimed->target.facts;
  observer_->closed(slot, execution);
  co_return execution;
}

boost::asio::awaitable<ActionExecution> DeclinedActionExecutor::execute(VelunorCore::InsertionRequest action,
                                                                        ClearedTarget,
                                                                        VelunorCore::RevalidationSnapshot,
                                                                        VelunorCore::TargetSignals,
                                                                        std::shared_ptr<ActionLease>) {
  co_return ActionExecution{ActionExecution::reported{ActionReport{ActionReport::failed{
      action.anchor.actionId, std::nullopt, VelunorCore::ActionFailureReason::unsupportedAction}}}};
}

namespace SystemActionExecution {

namespace {

using Element = AccessibilityTree::Element;

// The paste routes with the menu and keys they walk, kept alive together.
struct PasteRoutes {
  explicit PasteRoutes(const Desktop& desktop) : items(desktop.pasteMenu), keys(desktop.keyboardPaste) {}
  std::shared_ptr<PasteMenu<Element>> items;
  std::shared_ptr<KeyboardPaste> keys;
  AutomaticPasteMenu<Element> automatic{*items, *keys};
};

ActionGate gateOf(const std::shared_ptr<ActionRevalidation>& revalidation, const MutationGate& mutation,
                  const ApplicationPolicyCheck& applicationPolicy, const std::weak_ptr<ExecutionObserver>& observer,
                  bool observed, VelunorPlatform::MainQueue& queue) {
  ActionGate gate{revalidation, mutation, applicationPolicy, nullptr, nullptr, &queue};
  if (observed) {
    gate.onRefusal = [observer](const ActionGateRefusal& refusal) {
      if (const auto self = observer.lock()) self->collect(refusal);
    };
    gate.onPassed = [observer] {
      if (const auto self = observer.lock()) self->passed();
    };
  }
  return gate;
}

}  // namespace

std::shared_ptr<DictationActionExecutor> make(
    std::shared_ptr<AccessibilityPermission> trust, std::shared_ptr<SecureTargetDetection> detection,
    std::shared_ptr<FocusedTargetCapture> capture, std::shared_ptr<LocalPreferences> preferences,
    std::function<void(const ClipboardReport&)> clipboard, std::function<void()> onWrite,
    std::function<void(const InsertionDiagnostic&)> onDiagnostic, ApplicationPolicyCheck applicationPolicy,
    std::shared_ptr<ExecutionObserver> observer, Desktop desktop) {
  auto& queue = desktop.queue;
  const std::weak_ptr<ExecutionObserver> watching = observer;
  auto tree = desktop.tree;
  std::shared_ptr<ActionRevalidation> revalidation =
      std::make_shared<AccessibilityActionRevalidation>(trust, tree, detection, std::move(capture), queue);
  const MutationGate mutation{trust, detection};
  const bool observed = observer != nullptr;
  auto directGate = gateOf(revalidation, mutation, applicationPolicy, watching, observed, queue);
  auto fallbackGate = gateOf(revalidation, mutation, applicationPolicy, watching, observed, queue);

  std::shared_ptr<AccessibilityWriter> writer = desktop.writer;
  if (onWrite)
    writer = std::make_shared<MarkingAccessibilityWriter>(
        std::move(writer), std::make_shared<WriteMark>(WriteMark{std::move(onWrite), std::nullopt}));
  auto insertion = std::make_shared<AccessibilityDirectInsertion>(tree, std::move(writer), detection, queue);
  auto contexts = std::make_shared<AccessibilityContextCapture>(trust, tree, detection, queue);
  auto clock = std::make_shared<ContinuousFallbackClock>(desktop.clock, queue);
  auto direct = std::make_shared<DirectInsertionExecutor>(std::move(directGate), std::move(insertion), clock);

  auto routes = std::make_shared<PasteRoutes>(desktop);
  std::function<void(const ClipboardOutcome&)> onOutcome;
  if (clipboard)
    onOutcome = [clipboard = std::move(clipboard)](const ClipboardOutcome& outcome) {
      clipboard(ClipboardReport::from(outcome));
    };
  auto fallback = std::make_shared<ClipboardFallbackExecutor>(ClipboardFallbackExecutor::Parts{
      std::move(direct),
      std::move(fallbackGate),
      tree,
      detection,
      std::shared_ptr<ClipboardFallbackExecutor::Menu>(routes, &routes->automatic),
      std::make_shared<SystemPasteboard>(desktop.pasteboard),
      std::make_shared<PreferencesClipboardConsent>(std::move(preferences)),
      clock,
      std::make_shared<PasteOnlyContinuation>([tree](const Element& a, const Element& b) { return tree->same(a, b); },
                                              desktop.inputActivity),
      std::move(onOutcome),
      onDiagnostic,
      &queue,
      desktop.primary ? std::make_shared<SystemPasteboard>(*desktop.primary) : nullptr,
  });

  std::shared_ptr<DictationActionExecutor> next = std::make_shared<RetargetingActionExecutor>(
      fallback, detection, std::move(contexts),
      [watching] {
        if (const auto self = watching.lock()) self->retargeted();
      },
      [watching](const ReaimReport& report) {
        if (const auto self = watching.lock()) self->reaimed(report);
      });
  if (observer) {
    observer->attach(fallback);
    next = std::make_shared<ObservedActionExecutor>(std::move(next), observer);
  }
  return std::make_shared<DeduplicatingActionExecutor>(std::move(next), VelunorCore::ActionLedger::new_(),
                                                       std::move(onDiagnostic), std::move(observer));
}

}  // namespace SystemActionExecution

}  // namespace VelunorAgent
