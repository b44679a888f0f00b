#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"

#include <boost/asio/this_coro.hpp>
#include <set>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/Paste/clipboard_paste_writer.hpp"
#include "VelunorAgent/Execution/Paste/insertion_settle_timings.hpp"
#include "VelunorAgent/Execution/Paste/paste_only_insertion.hpp"
#include "VelunorAgent/TargetCapture/core_target_records.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::InsertionTrace;
using VelunorCore::WriteOutcome;
using Transport = VelunorCore::ApplicationExecutionTransport;
using Ineligibility = ClipboardIneligibility;
using Phase = InsertionDiagnostic::Phase;

namespace {

// A delivered press the target answered without taking the text.
bool refusedOnDelivery(WriteOutcome outcome) {
  return outcome == WriteOutcome::attributeUnsupported || outcome == WriteOutcome::illegalArgument ||
         outcome == WriteOutcome::notImplemented;
}

const ActionExecution invalidatedExecution{ActionExecution::invalidated{}};

ActionExecution reported(ActionReport report) { return {ActionExecution::reported{std::move(report)}}; }

bool isInvalidated(const ActionExecution& execution) {
  return std::holds_alternative<ActionExecution::invalidated>(execution.value);
}

// The report of an execution, or the stand-in when it has none.
ActionReport reportOf(const ActionExecution& execution, const ActionReport& otherwise) {
  const auto* reported = std::get_if<ActionExecution::reported>(&execution.value);
  return reported != nullptr ? reported->result : otherwise;
}

// An outcome that restored nothing.
ClipboardOutcome outcomeOf(ActionReport report, FallbackPath path) {
  return {std::move(report), std::move(path), RestoreOutcome::notNeeded, std::nullopt, false};
}

// A write the field refused, or took and then left the field as it was
// through the settling (a browser's field that answers the write and
// writes nothing): the paste is the road left, whichever road the person
// prefers.
bool refusedOrIgnored(const InsertionTrace& trace) {
  return VelunorCore::insertionRefusedUnchanged(trace) || trace.notApplied;
}

bool pressAccepted(const std::optional<InsertionTrace>& trace) {
  return trace && trace->write == WriteOutcome::accepted;
}

// Clears the executor's pending flag when the paste answers, whichever way.
class PendingPaste {
 public:
  explicit PendingPaste(bool& pending) noexcept : pending_(&pending) { *pending_ = true; }
  PendingPaste(const PendingPaste&) = delete;
  PendingPaste& operator=(const PendingPaste&) = delete;
  ~PendingPaste() { *pending_ = false; }

 private:
  bool* pending_;
};

}  // namespace

boost::asio::awaitable<ActionExecution> ClipboardFallbackExecutor::execute(VelunorCore::InsertionRequest action,
                                                                           ClearedTarget target,
                                                                           VelunorCore::RevalidationSnapshot snapshot,
                                                                           VelunorCore::TargetSignals signals,
                                                                           std::shared_ptr<ActionLease> lease) {
  auto performed =
      co_await perform(std::move(action), std::move(target), std::move(snapshot), std::move(signals), std::move(lease));
  if (performed.outcome && parts_.onOutcome) parts_.onOutcome(*performed.outcome);
  co_return std::move(performed.execution);
}

boost::asio::awaitable<ClipboardFallbackExecutor::Performed> ClipboardFallbackExecutor::perform(
    VelunorCore::InsertionRequest action, ClearedTarget target, VelunorCore::RevalidationSnapshot snapshot,
    VelunorCore::TargetSignals signals, std::shared_ptr<ActionLease> lease) {
  const auto route = target.target.facts.insertion;
  std::shared_ptr<InsertionDiagnosticRecorder> recorder;
  if (parts_.onDiagnostic) {
    recorder = InsertionDiagnosticRecorder::make(route == VelunorCore::InsertionRoute::pasteOnly, parts_.clock,
                                                 diagnosticDetailEnabled_);
    recorder->onStep = onDiagnosticStep_;
    recorder->route = InsertionDiagnostic::routeOf(route);
  }
  activeDiagnostic_ = recorder;
  auto performed = co_await performRecorded(std::move(action), std::move(target), std::move(snapshot),
                                            std::move(signals), std::move(lease), recorder);
  if (recorder && parts_.onDiagnostic) parts_.onDiagnostic(recorder->finish(performed.execution, performed.outcome));
  // Another action may have started meanwhile; its recorder stays.
  if (activeDiagnostic_.lock() == recorder) activeDiagnostic_.reset();
  co_return performed;
}

boost::asio::awaitable<ClipboardFallbackExecutor::Performed> ClipboardFallbackExecutor::performRecorded(
    VelunorCore::InsertionRequest action, ClearedTarget target, VelunorCore::RevalidationSnapshot snapshot,
    VelunorCore::TargetSignals signals, std::shared_ptr<ActionLease> lease,
    std::shared_ptr<InsertionDiagnosticRecorder> diagnostic) {
  // Once a paste is under way a cancelled wait only ends early: the user's
  // pasteboard must still be put back.
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  const auto& facts = target.target.facts;
  const ActionReport capabilityMissing{
      ActionReport::failed{action.anchor.actionId, std::nullopt, VelunorCore::ActionFailureReason::capabilityMissing}};
  const bool terminal = PasteOnlyTargets::isTerminal(facts.bundleId);
  // A field that takes only a paste but shows the text around its caret (a
  // browser's) is pasted into as an editor's field is: a text area among
  // them keeps its line breaks. Every other one, a terminal's window among
  // them, takes one line.
  const bool shown =
      facts.insertion == VelunorCore::InsertionRoute::pasteOnly && facts.operations.readSurroundingText && !terminal;
  auto preparing = coreFacts(facts);
  if (shown) preparing.insertion = VelunorCore::InsertionRoute::clipboardEditor;
  auto prepared = VelunorCore::insertionTextPrepare(action, preparing, terminal);
  if (!prepared)
    co_return Performed{reported(capabilityMissing),
                        outcomeOf(capabilityMissing, {FallbackPath::ineligible{Ineligibility::content}})};
  auto request = std::move(*prepared);
  const std::string actionId = request.anchor.actionId;
  const bool pasteOnly = facts.insertion == VelunorCore::InsertionRoute::pasteOnly;
  const bool editor = facts.insertion == VelunorCore::InsertionRoute::clipboardEditor;
  if (pasteOnly) request = parts_.continuation->fitted(request, target, lease->keyPresses(), parts_.clock->now());
  const auto refused = [&](ActionGateRefusal refusal) {
    if (parts_.actions.onRefusal) parts_.actions.onRefusal(refusal);
  };
  const auto policyAllows = [&](Transport transport) {
    const auto required = VelunorCore::applicationPolicyRequirements(request, transport);
    if (required.empty() || !parts_.actions.applicationPolicy) return true;
    return parts_.actions.applicationPolicy(
        facts.bundleId, std::set<VelunorCore::ApplicationPolicyOperation>(required.begin(), required.end()));
  };
  if (!policyAllows(pasteOnly || editor ? Transport::clipboard : Transport::direct)) {
    refused({ActionGateRefusal::applicationPolicy{}});
    co_return Performed{reported(capabilityMissing), std::nullopt};
  }

  // The base of every answer that pastes nothing: the direct write's
  // execution after a direct write, a missing capability on the paste
  // routes.
  std::optional<DirectInsertionExecutor::Settled> direct;
  if (!pasteOnly && !editor) {
    direct = co_await parts_.direct->performSettled(request, target, snapshot, signals, lease, diagnostic);
    if (isInvalidated(direct->execution)) co_return Performed{direct->execution, std::nullopt};
    if (!policyAllows(Transport::clipboard)) co_return Performed{direct->execution, std::nullopt};
  } else if (!lease->isLive()) {
    refused({ActionGateRefusal::leaseLost{}});
    co_return Performed{invalidatedExecution, std::nullopt};
  }
  const ActionExecution baseExecution = direct ? direct->execution : reported(capabilityMissing);
  const ActionReport base = reportOf(baseExecution, capabilityMissing);
  const auto answer = [&](FallbackPath path) { return Performed{baseExecution, outcomeOf(base, std::move(path))}; };
  // A lease lost while the paste waited.
  const auto lost = [&] {
    refused({ActionGateRefusal::leaseLost{}});
    return direct ? answer({FallbackPath::invalidated{}}) : Performed{invalidatedExecution, std::nullopt};
  };

  const auto ineligibility = [&]() -> std::optional<Ineligibility> {
    const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&request.edit.value);
    if (direct) {
      const auto* failed = std::get_if<ActionReport::failed>(&base.value);
      if (failed == nullptr || failed->error != VelunorCore::ActionFailureReason::capabilityMissing || !direct->trace ||
          !refusedOrIgnored(*direct->trace))
        return Ineligibility::notRefusedUnchanged;
      if (insert == nullptr) return Ineligibility::notInsertText;
    } else if (pasteOnly) {
      if (insert == nullptr) return Ineligibility::notInsertText;
      if (shown ? EditorClipboard::refusesText(insert->text, facts.role) : PasteOnlyContent::refuses(insert->text))
        return Ineligibility::content;
    } else {
      return EditorClipboard::refusal(request, facts.role, parts_.consent->consents(), lease->clipboard(), pending_,
                                      *parts_.pasteboard);
    }
    return clipboardPermissionRefusal(parts_.consent->consents(), lease->clipboard(), pending_, *parts_.pasteboard);
  };
  if (const auto why = ineligibility()) co_return answer({FallbackPath::ineligible{*why}});

  // The paste route.
  std::optional<PasteLookupDiagnostic> kept;
  const Menu::OnLookup keep = [&](const PasteLookupDiagnostic& seen) { kept = seen; };
  auto lookup = parts_.menu->find(target, keep);
  if (kept && kept->keyboard == KeyboardPasteAvailability::modifiersHeld) {
    std::chrono::milliseconds waited{0};
    while (parts_.menu->modifiersHeld() && waited < modifierWaitLimit) {
      co_await parts_.clock->sleep(modifierWaitStep);
      waited += modifierWaitStep;
    }
    if (waited.count() > 0) {
      if (!lease->isLive()) co_return lost();
      if (const auto why = ineligibility()) co_return answer({FallbackPath::ineligible{*why}});
      if (!parts_.menu->modifiersHeld()) lookup = parts_.menu->find(target, keep);
    }
  }
  if (diagnostic) diagnostic->lookup = kept;
  std::optional<Route> item;
  bool disabled = false;
  if (auto* found = std::get_if<Menu::Lookup::found>(&lookup.value)) {
    item = std::move(found->item);
  } else if (auto* candidate = std::get_if<Menu::Lookup::disabledCandidate>(&lookup.value)) {
    item = std::move(candidate->item);
    disabled = true;
  } else if (!direct && parts_.menu->keystrokeRefused()) {
    // A field that takes the paste, with no route but the keystroke the
    // desktop refused Velunor: the permission is the cause, not the field.
    const ActionReport denied{
        ActionReport::failed{actionId, std::nullopt, VelunorCore::ActionFailureReason::permissionDenied}};
    co_return Performed{reported(denied), outcomeOf(denied, {FallbackPath::noRoute{}})};
  } else {
    co_return answer({FallbackPath::noRoute{}});
  }
  if (diagnostic) diagnostic->transport = parts_.menu->transportKind(*item);

  // Without a snapshot nothing is written: the user's contents could not
  // be put back. The paste is pending from here: another one that begins
  // while this one waits for the pasteboard's answers is refused as it is
  // once the snapshot is taken.
  const PendingPaste pasting{pending_};
  auto saving = co_await parts_.pasteboard->snapshot(fallbackPasteboardBudget);
  if (std::get_if<SnapshotGap>(&saving) != nullptr && std::get<SnapshotGap>(saving) == SnapshotGap::changed)
    saving = co_await parts_.pasteboard->snapshot(fallbackPasteboardBudget);
  if (const auto* gap = std::get_if<SnapshotGap>(&saving)) co_return answer({FallbackPath::noSnapshot{*gap}});
  auto saved = std::get<PasteboardSnapshot>(std::move(saving));

  if (diagnostic && editor) diagnostic->route = InsertionDiagnostic::Route::clipboardEditor;
  if (diagnostic && !editor && !pasteOnly) diagnostic->route = InsertionDiagnostic::Route::fallback;
  const auto writer =
      std::make_shared<ClipboardPasteWriter<Route>>(*parts_.pasteboard, *parts_.menu, *item, saved.owner);
  std::shared_ptr<DirectInsertion> insertion;
  if (pasteOnly)
    insertion = std::make_shared<PasteOnlyInsertion<Route>>(writer);
  else
    insertion = std::make_shared<AccessibilityDirectInsertion>(parts_.tree, writer, parts_.detection, *parts_.queue);
  ActionGate::Preparation preparation;
  // A disabled paste item may come alive once the pasteboard holds text.
  if (disabled)
    preparation = [&]() -> std::optional<ActionReport> {
      if (writer->prepare(clipboardText(request), target)) return std::nullopt;
      return base;
    };

  ActionExecution execution = invalidatedExecution;
  std::optional<InsertionTrace> trace;
  std::shared_ptr<VelunorCore::PendingReadback> rereading;
  // A keystroke that pastes the primary selection takes the text from
  // there: it is set beside the pasteboard, saved first and given back with
  // it.
  const auto keystroke = PasteOnlyTargets::pasteKeystroke(facts.bundleId);
  const bool primaryPaste = pasteOnly && pastesPrimarySelection(keystroke);
  if (primaryPaste && !parts_.primary) co_return answer({FallbackPath::noRoute{}});
  struct Lent {
    PasteboardSnapshot saved;
    OwnerChange ours;
  };
  std::optional<Lent> primary;
  const auto givePrimaryBack = [&]() -> boost::asio::awaitable<RestoreOutcome> {
    if (!primary) co_return RestoreOutcome::notNeeded;
    auto lent = std::move(*primary);
    primary.reset();
    co_return co_await restore(std::move(lent.saved), lent.ours, *parts_.primary);
  };
  if (primaryPaste) {
    auto primarySaving = co_await parts_.primary->snapshot(fallbackPasteboardBudget);
    if (const auto* gap = std::get_if<SnapshotGap>(&primarySaving)) co_return answer({FallbackPath::noSnapshot{*gap}});
    auto primarySaved = std::get<PasteboardSnapshot>(std::move(primarySaving));
    const auto written = co_await parts_.primary->writeVelunor(clipboardText(request));
    if (const auto* failing = std::get_if<PasteboardWrite::failed>(&written.value)) {
      if (failing->cleared) (void)co_await restore(std::move(primarySaved), *failing->cleared, *parts_.primary);
      co_return answer({FallbackPath::writeFailed{}});
    }
    primary = Lent{std::move(primarySaved), std::get<PasteboardWrite::written>(written.value).offer};
  }

  auto passed =
      parts_.actions.pass(request, target, snapshot, signals, lease, Transport::clipboard, std::move(preparation));
  if (passed) {
    const auto detail = diagnostic ? diagnostic->readbackDetail() : ReadbackDetail::off();
    auto inserted = insertion->insert(request, target, passed->anchor, std::move(passed->permit), detail);
    execution = reported(std::move(inserted.result));
    trace = std::move(inserted.trace);
    if (inserted.pending) rereading = *inserted.pending;
  } else {
    execution = passed.error();
  }
  const auto stroke = writer->stroke();
  const auto* pasted = std::get_if<PasteStroke::pasted>(&stroke.value);
  if (pasteOnly && pasted) parts_.continuation->pressed(request, target, pressAccepted(trace), parts_.clock->now());
  if (diagnostic) {
    diagnostic->transport = writer->transport();
    diagnostic->record(Phase::pasteWrite, execution, trace);
  }
  // Nothing reached the field: the same action may be claimed again.
  if (pasted == nullptr) lease->release(actionId);

  const bool invalidated = isInvalidated(execution);
  if (std::holds_alternative<PasteStroke::notRun>(stroke.value) ||
      std::holds_alternative<PasteStroke::newerCopy>(stroke.value)) {
    (void)co_await givePrimaryBack();
    if (invalidated) co_return direct ? answer({FallbackPath::invalidated{}}) : Performed{execution, std::nullopt};
    if (std::holds_alternative<PasteStroke::newerCopy>(stroke.value)) co_return answer({FallbackPath::newerCopy{}});
    co_return Performed{execution, outcomeOf(reportOf(execution, base), {FallbackPath::refused{}})};
  }

  ActionReport report = base;
  FallbackPath path{FallbackPath::invalidated{}};
  // Whether the target took the text from the pasteboard its keystroke
  // pastes from, where that pasteboard tells.
  std::optional<bool> taken;
  // The change of owner our own write made, when the pasteboard was changed.
  std::optional<OwnerChange> ours;
  if (const auto* staged = std::get_if<PasteStroke::prepared>(&stroke.value)) {
    ours = staged->offer;
    if (!invalidated) {
      report = reportOf(execution, base);
      path = writer->preparationRefusal().value_or(FallbackPath{FallbackPath::refused{}});
    }
  } else if (const auto* failing = std::get_if<PasteStroke::writeFailed>(&stroke.value)) {
    // A write that failed before its clear left the user's contents in
    // place: there is nothing to restore.
    ours = failing->cleared;
    path = {FallbackPath::writeFailed{}};
    if (!invalidated)
      report = {ActionReport::failed{actionId, std::nullopt, VelunorCore::ActionFailureReason::executionFailed}};
  } else {
    ours = pasted->offer;
    path = {FallbackPath::pasted{}};
    if (!invalidated) {
      report =
          co_await settle(reportOf(execution, base), trace, rereading, pasteOnly, actionId, diagnostic, *parts_.clock);
      if (pasteOnly && pressAccepted(trace))
        taken = co_await takenByTarget(primaryPaste ? *parts_.primary : *parts_.pasteboard, *parts_.clock);
      // Nothing asked for the text: no paste landed, and the next
      // dictation is not spaced as if one had.
      if (taken == false) parts_.continuation->pressed(request, target, false, parts_.clock->now());
      if (diagnostic) diagnostic->record(Phase::pasteSettled, reported(report), trace);
    }
  }

  const auto primaryRestored = co_await givePrimaryBack();
  auto generalRestored = RestoreOutcome::notNeeded;
  if (ours) generalRestored = co_await restore(std::move(saved), *ours, *parts_.pasteboard);
  const auto restored = worse(generalRestored, primaryRestored);
  auto composed = compose(std::move(report), restored);
  if (diagnostic) diagnostic->record(Phase::restored, reported(composed.report));
  const bool accepted = pasted != nullptr && pressAccepted(trace) && taken.value_or(true);
  co_return Performed{invalidated ? invalidatedExecution : reported(composed.report),
                      ClipboardOutcome{composed.report, std::move(path), restored, composed.notice, accepted}};
}

std::string ClipboardFallbackExecutor::clipboardText(const VelunorCore::InsertionRequest& action) {
  if (const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value)) return insert->text;
  if (const auto* replace = std::get_if<VelunorCore::ActionEdit::replaceSelection>(&action.edit.value))
    return replace->text;
  return {};
}

boost::asio::awaitable<RestoreOutcome> ClipboardFallbackExecutor::restore(PasteboardSnapshot snapshot, OwnerChange ours,
                                                                          Pasteboard& on) {
  // Anything newer than our own write is the user's, and stays.
  if (on.lastOwnerChange() != ours) co_return RestoreOutcome::skippedNewerCopy;
  const auto restored = co_await on.restore(std::move(snapshot));
  const auto* done = std::get_if<PasteboardRestore::restored>(&restored.value);
  if (done == nullptr) co_return RestoreOutcome::failed;
  // Our clear took the clipboard from our own write; from anyone else, and
  // another writer came in between.
  co_return done->clear.replaced == ours ? RestoreOutcome::restored : RestoreOutcome::raced;
}

RestoreOutcome ClipboardFallbackExecutor::worse(RestoreOutcome one, RestoreOutcome other) noexcept {
  const auto rank = [](RestoreOutcome outcome) {
    switch (outcome) {
      case RestoreOutcome::failed:
        return 4;
      case RestoreOutcome::raced:
        return 3;
      case RestoreOutcome::skippedNewerCopy:
        return 2;
      case RestoreOutcome::restored:
        return 1;
      case RestoreOutcome::notNeeded:
        break;
    }
    return 0;
  };
  return rank(other) > rank(one) ? other : one;
}

ClipboardFallbackExecutor::Composed ClipboardFallbackExecutor::compose(ActionReport report, RestoreOutcome restore) {
  if (restore != RestoreOutcome::failed && restore != RestoreOutcome::raced) return {std::move(report), std::nullopt};
  if (auto* unverified = std::get_if<ActionReport::unverified>(&report.value))
    unverified->error = VelunorCore::UnverifiedReason::clipboardRestoreFailed;
  return {std::move(report), ClipboardNotice::restoreFailed};
}

bool ClipboardFallbackExecutor::pressSettled(const std::optional<InsertionTrace>& trace) {
  if (!trace || !trace->write || !VelunorCore::writeOutcomeDelivered(*trace->write)) return true;
  return refusedOnDelivery(*trace->write);
}

bool ClipboardFallbackExecutor::settled(const std::optional<InsertionTrace>& trace) {
  if (!trace || !trace->write) return true;
  if (trace->readback && std::holds_alternative<VelunorCore::Readback::matches>(trace->readback->value)) return true;
  if (!VelunorCore::writeOutcomeDelivered(*trace->write)) return true;
  return refusedOnDelivery(*trace->write) && trace->readback &&
         std::holds_alternative<VelunorCore::Readback::unchanged>(trace->readback->value);
}

boost::asio::awaitable<std::optional<bool>> ClipboardFallbackExecutor::takenByTarget(Pasteboard& from,
                                                                                     FallbackClock& clock) {
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  std::chrono::milliseconds waited{0};
  for (;;) {
    const auto count = from.takenSinceWrite();
    if (!count) co_return std::nullopt;
    if (*count > 0) co_return true;
    if (waited >= takeWaitLimit) co_return false;
    co_await clock.sleep(takeWaitStep);
    waited += takeWaitStep;
  }
}

boost::asio::awaitable<ActionReport> ClipboardFallbackExecutor::settle(
    ActionReport report, std::optional<InsertionTrace>& trace, std::shared_ptr<VelunorCore::PendingReadback> pending,
    bool pasteOnly, std::string actionId, std::shared_ptr<InsertionDiagnosticRecorder> diagnostic,
    FallbackClock& clock) {
  if (!trace || (pasteOnly ? pressSettled(trace) : settled(trace))) co_return report;
  // The paste has been pressed: a cancelled wait only ends early, the
  // restore must still follow.
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  for (const auto poll : InsertionSettleTimings::polls()) {
    co_await clock.sleep(poll);
    if (!pending) continue;
    ++trace->settlePolls;
    auto reread = pending->reread(*trace);
    trace = std::move(reread.trace);
    if (diagnostic)
      diagnostic->record(InsertionDiagnostic::Phase::readbackPoll, ActionExecution{ActionExecution::reported{report}},
                         trace);
    if (std::holds_alternative<VelunorCore::Readback::matches>(reread.readback.value))
      co_return ActionReport{ActionReport::applied{std::move(actionId), std::nullopt}};
  }
  co_return report;
}

}  // namespace VelunorAgent
