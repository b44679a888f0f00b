#include "VelunorAgent/Execution/execution_observer.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/Record/execution_observation.hpp"
#include "VelunorAgent/Execution/Record/reliability_codes.hpp"

namespace VelunorAgent {

using Event = ExecutionTrace::Event;

std::shared_ptr<ExecutionObserver> ExecutionObserver::make(std::function<bool()> detailEnabled, bool tracing,
                                                           std::shared_ptr<FallbackClock> clock) {
  return std::shared_ptr<ExecutionObserver>(new ExecutionObserver(std::move(detailEnabled), tracing, std::move(clock)));
}

namespace {

VelunorCore::ReliabilityOperation operationOf(const VelunorCore::InsertionRequest& action) {
  return std::holds_alternative<VelunorCore::ActionEdit::replaceSelection>(action.edit.value)
             ? VelunorCore::ReliabilityOperation::replaceSelection
             : VelunorCore::ReliabilityOperation::insert;
}

}  // namespace

ExecutionObserver::Slot* ExecutionObserver::attributed() {
  if (open_.size() > 1)
    for (const auto& slot : open_) slot->overlapped = true;
  return only();
}

void ExecutionObserver::append(Slot& slot, Event event) {
  if (slot.log) slot.log->events.push_back(std::move(event));
}

std::shared_ptr<ExecutionObserver::Slot> ExecutionObserver::opened(const VelunorCore::InsertionRequest& action,
                                                                   const ClearedTarget& target) {
  auto slot = std::make_shared<Slot>();
  slot->actionId = action.anchor.actionId;
  slot->operation = operationOf(action);
  slot->facts = target.target.facts;
  if (tracing_ && detailOn()) {
    const auto now = clock_->now();
    slot->log = ExecutionTrace::Log{now, {Event{now, Event::run{}}}};
  }
  if (!open_.empty()) {
    slot->overlapped = true;
    for (const auto& other : open_) other->overlapped = true;
  }
  open_.push_back(slot);
  return slot;
}

void ExecutionObserver::collect(const ActionGateRefusal& refusal) {
  if (auto* slot = attributed()) {
    slot->refusal = refusal;
    append(*slot, {clock_->now(), Event::check{refusal}});
  }
}

void ExecutionObserver::passed() {
  if (auto* slot = attributed()) {
    slot->refusal.reset();
    append(*slot, {clock_->now(), Event::check{}});
  }
}

void ExecutionObserver::retargeted() {
  if (auto* slot = attributed()) {
    // The next run starts afresh; only the trace keeps the first.
    slot->refusal.reset();
    slot->diagnostic.reset();
    slot->outcome.reset();
    append(*slot, {clock_->now(), Event::run{}});
  }
}

void ExecutionObserver::reaimed(const ReaimReport& report) {
  if (auto* slot = only()) append(*slot, {clock_->now(), Event::reaim{report}});
}

void ExecutionObserver::collect(const InsertionDiagnostic::Step& step, FallbackClock::Instant at) {
  if (auto* slot = only()) append(*slot, {at, Event::step{step}});
}

void ExecutionObserver::collect(const InsertionDiagnostic& diagnostic) {
  if (auto* slot = attributed()) {
    slot->diagnostic = diagnostic;
    append(*slot, {clock_->now(), Event::finished{diagnostic}});
  }
}

void ExecutionObserver::collect(const ClipboardOutcome& outcome) {
  if (auto* slot = attributed()) slot->outcome = outcome;
}

void ExecutionObserver::closed(const std::shared_ptr<Slot>& slot, const VelunorCore::ActionExecution& execution) {
  std::erase(open_, slot);
  const auto ledger = std::holds_alternative<VelunorCore::ActionExecution::invalidated>(execution.value)
                          ? VelunorCore::ReliabilityLedger::invalidated
                          : VelunorCore::ReliabilityLedger::finished;
  const bool joined = !slot->overlapped;
  const bool includeDetail = detailOn() && !slot->detailRevoked;
  auto observed = ExecutionObservations::observation(
      slot->actionId, slot->operation, slot->facts, execution, ledger, joined ? slot->diagnostic : std::nullopt,
      joined ? slot->outcome : std::nullopt, joined, joined ? slot->refusal : std::nullopt, includeDetail);
  if (detailOn() && !slot->detailRevoked) {
    if (joined && slot->log)
      observed.trace = ExecutionTrace::build(*slot->log, clock_->now(), observed.execution,
                                             ExecutionObservations::traceCodes(observed));
  } else {
    observed.diagnostic.reset();
  }
  if (onObservation) onObservation(observed);
}

void ExecutionObserver::expired(const VelunorCore::InsertionRequest& action, const ClearedTarget& target) {
  if (!onObservation) return;
  const auto& facts = target.target.facts;
  const auto codes = ReliabilityCodes::targetCodes(facts);
  VelunorCore::ExecutionObservation observed{};
  observed.actionId = action.anchor.actionId;
  observed.operation = operationOf(action);
  observed.execution = {VelunorCore::ActionExecution::invalidated{}};
  observed.joined = true;
  observed.appClass = codes.appClass;
  observed.supportedApp = codes.supportedApp;
  observed.targetRole = codes.targetRole;
  observed.route = ReliabilityCodes::route(std::nullopt, facts.insertion);
  observed.ledger = VelunorCore::ReliabilityLedger::expired;
  observed.failedCheck = VelunorCore::ReliabilityFailedCheck::leaseLost;
  onObservation(observed);
}

void ExecutionObserver::clearDiagnostics() {
  if (clearDetail_) clearDetail_();
  for (const auto& slot : open_) {
    slot->detailRevoked = true;
    slot->diagnostic.reset();
    slot->log.reset();
  }
}

void ExecutionObserver::attach(const std::shared_ptr<ClipboardFallbackExecutor>& to) {
  const std::weak_ptr<ExecutionObserver> observer = weak_from_this();
  const std::weak_ptr<ClipboardFallbackExecutor> executor = to;
  to->setDiagnosticDetailEnabled([observer] {
    const auto self = observer.lock();
    if (!self || !self->detailOn()) return false;
    const auto* slot = self->only();
    return slot != nullptr && !slot->detailRevoked;
  });
  clearDetail_ = [executor] {
    if (const auto fallback = executor.lock())
      if (const auto recorder = fallback->activeDiagnostic()) recorder->revokeDetail();
  };
  clock_ = to->clock();
  to->setOnDiagnosticStep([observer](const InsertionDiagnostic::Step& step, FallbackClock::Instant at) {
    if (const auto self = observer.lock()) self->collect(step, at);
  });
  to->setOnDiagnostic([observer, earlier = to->onDiagnostic()](const InsertionDiagnostic& diagnostic) {
    if (earlier) earlier(diagnostic);
    if (const auto self = observer.lock()) self->collect(diagnostic);
  });
  to->setOnOutcome([observer, earlier = to->onOutcome()](const ClipboardOutcome& outcome) {
    if (const auto self = observer.lock()) self->collect(outcome);
    if (earlier) earlier(outcome);
  });
}

}  // namespace VelunorAgent
