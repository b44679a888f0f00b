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

// One action's way through the fallback, a step at a time: each step
// either answers the action, ending the attempt, or leaves what the next
// one needs. It lives in the frame of the coroutine that runs it.
class ClipboardFallbackExecutor::Attempt {
 public:
  using Answer = std::optional<Performed>;

  Attempt(ClipboardFallbackExecutor& executor, VelunorCore::InsertionRequest action, ClearedTarget target,
          VelunorCore::RevalidationSnapshot snapshot, VelunorCore::TargetSignals signals,
          std::shared_ptr<ActionLease> lease, std::shared_ptr<InsertionDiagnosticRecorder> diagnostic)
      : executor_(executor),
        parts_(executor.parts_),
        request_(std::move(action)),
        target_(std::move(target)),
        snapshot_(std::move(snapshot)),
        signals_(std::move(signals)),
        lease_(std::move(lease)),
        diagnostic_(std::move(diagnostic)),
        facts_(target_.target.facts),
        capabilityMissing_{ActionReport::failed{request_.anchor.actionId, std::nullopt,
                                                VelunorCore::ActionFailureReason::capabilityMissing}},
        pasteOnly_(facts_.insertion == VelunorCore::InsertionRoute::pasteOnly),
        editor_(facts_.insertion == VelunorCore::InsertionRoute::clipboardEditor) {}

  boost::asio::awaitable<Performed> run() {
    if (auto early = prepare()) co_return std::move(*early);
    if (auto early = co_await writeDirectFirst()) co_return std::move(*early);
    if (const auto why = ineligibility()) co_return answer({FallbackPath::ineligible{*why}});
    if (auto early = co_await findRoute()) co_return std::move(*early);
    if (auto early = co_await saveClipboard()) co_return std::move(*early);
    makeWriter();
    if (auto early = co_await lendPrimarySelection()) co_return std::move(*early);
    paste();
    if (auto early = co_await unpasted()) co_return std::move(*early);
    co_return co_await giveBack(co_await land());
  }

 private:
  // What the primary selection held before a paste from it, and the change
  // of owner our write there made.
  struct Lent {
    PasteboardSnapshot saved;
    OwnerChange ours;
  };

  // The text fitted to the field, and the application's policy asked for
  // the road the action takes first.
  Answer prepare() {
    const bool terminal = PasteOnlyTargets::isTerminal(facts_.bundleId, target_.target.identity.terminal);
    // A field that takes only a paste but shows the text around its caret
    // (a browser's) is pasted into as an editor's field is: a text area
    // among them keeps its line breaks. Every other one, a terminal's
    // window among them, takes one line.
    shown_ = pasteOnly_ && facts_.operations.readSurroundingText && !terminal;
    auto preparing = coreFacts(facts_);
    if (shown_) preparing.insertion = VelunorCore::InsertionRoute::clipboardEditor;
    auto prepared = VelunorCore::insertionTextPrepare(request_, preparing, terminal);
    if (!prepared)
      return Performed{reported(capabilityMissing_),
                       outcomeOf(capabilityMissing_, {FallbackPath::ineligible{Ineligibility::content}})};
    request_ = std::move(*prepared);
    actionId_ = request_.anchor.actionId;
    if (pasteOnly_)
      request_ = parts_.continuation->fitted(request_, target_, lease_->keyPresses(), parts_.clock->now());
    if (!policyAllows(pasteOnly_ || editor_ ? Transport::clipboard : Transport::direct)) {
      refused({ActionGateRefusal::applicationPolicy{}});
      return Performed{reported(capabilityMissing_), std::nullopt};
    }
    return std::nullopt;
  }

  // The direct write, for a field that takes one; on the paste routes, the
  // lease still live. Either sets the base of every answer that pastes
  // nothing: the direct write's execution, else a missing capability.
  boost::asio::awaitable<Answer> writeDirectFirst() {
    if (!pasteOnly_ && !editor_) {
      direct_ = co_await parts_.direct->performSettled(request_, target_, snapshot_, signals_, lease_, diagnostic_);
      if (isInvalidated(direct_->execution)) co_return Performed{direct_->execution, std::nullopt};
      if (!policyAllows(Transport::clipboard)) co_return Performed{direct_->execution, std::nullopt};
    } else if (!lease_->isLive()) {
      refused({ActionGateRefusal::leaseLost{}});
      co_return Performed{invalidatedExecution, std::nullopt};
    }
    baseExecution_ = direct_ ? direct_->execution : reported(capabilityMissing_);
    base_ = reportOf(baseExecution_, capabilityMissing_);
    co_return std::nullopt;
  }

  std::optional<Ineligibility> ineligibility() const {
    const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&request_.edit.value);
    // A paste replaces the selection as a person's does, in a field whose
    // selection was read for it: one that refused the direct write of it
    // unchanged, or a paste-only field that shows its text.
    const auto* replace = std::get_if<VelunorCore::ActionEdit::replaceSelection>(&request_.edit.value);
    if (direct_) {
      const auto* failed = std::get_if<ActionReport::failed>(&base_.value);
      if (failed == nullptr || failed->error != VelunorCore::ActionFailureReason::capabilityMissing ||
          !direct_->trace || !refusedOrIgnored(*direct_->trace))
        return Ineligibility::notRefusedUnchanged;
      if (insert == nullptr && replace == nullptr) return Ineligibility::notInsertText;
    } else if (pasteOnly_) {
      if (insert == nullptr && (replace == nullptr || !shown_ || !facts_.operations.replaceSelection))
        return Ineligibility::notInsertText;
      const auto& text = insert != nullptr ? insert->text : replace->text;
      if (shown_ ? EditorClipboard::refusesText(text, facts_.role) : PasteOnlyContent::refuses(text))
        return Ineligibility::content;
    } else {
      return EditorClipboard::refusal(request_, facts_.role, parts_.consent->consents(), lease_->clipboard(),
                                      executor_.pending_, *parts_.pasteboard);
    }
    return clipboardPermissionRefusal(parts_.consent->consents(), lease_->clipboard(), executor_.pending_,
                                      *parts_.pasteboard);
  }

  // The paste's route: the target's menu item, else the keystroke, once
  // the person has let go of the modifier keys that would turn it into
  // another shortcut.
  boost::asio::awaitable<Answer> findRoute() {
    std::optional<PasteLookupDiagnostic> kept;
    const Menu::OnLookup keep = [&](const PasteLookupDiagnostic& seen) { kept = seen; };
    auto lookup = parts_.menu->find(target_, keep);
    if (kept && kept->keyboard == KeyboardPasteAvailability::modifiersHeld) {
      std::chrono::milliseconds waited{0};
      while (parts_.menu->modifiersHeld() && waited < modifierWaitLimit) {
        co_await parts_.clock->sleep(modifierWaitStep);
        waited += modifierWaitStep;
      }
      if (waited.count() > 0) {
        if (!lease_->isLive()) co_return lost();
        if (const auto why = ineligibility()) co_return answer({FallbackPath::ineligible{*why}});
        if (!parts_.menu->modifiersHeld()) lookup = parts_.menu->find(target_, keep);
      }
    }
    if (diagnostic_) diagnostic_->lookup = kept;
    co_return chooseRoute(std::move(lookup));
  }

  Answer chooseRoute(Menu::Lookup lookup) {
    if (auto* found = std::get_if<Menu::Lookup::found>(&lookup.value)) {
      item_ = std::move(found->item);
    } else if (auto* candidate = std::get_if<Menu::Lookup::disabledCandidate>(&lookup.value)) {
      item_ = std::move(candidate->item);
      disabled_ = true;
    } else if (!direct_ && parts_.menu->keystrokeRefused()) {
      // A field that takes the paste, with no route but the keystroke the
      // desktop refused Velunor: the permission is the cause, not the field.
      const ActionReport denied{
          ActionReport::failed{actionId_, std::nullopt, VelunorCore::ActionFailureReason::permissionDenied}};
      return Performed{reported(denied), outcomeOf(denied, {FallbackPath::noRoute{}})};
    } else {
      return answer({FallbackPath::noRoute{}});
    }
    if (diagnostic_) diagnostic_->transport = parts_.menu->transportKind(*item_);
    return std::nullopt;
  }

  // Without a snapshot nothing is written: the user's contents could not be
  // put back. The paste is pending from here: another one that begins
  // while this one waits for the pasteboard's answers is refused as it is
  // once the snapshot is taken.
  boost::asio::awaitable<Answer> saveClipboard() {
    pasting_.emplace(executor_.pending_);
    auto saving = co_await parts_.pasteboard->snapshot(fallbackPasteboardBudget);
    if (std::get_if<SnapshotGap>(&saving) != nullptr && std::get<SnapshotGap>(saving) == SnapshotGap::changed)
      saving = co_await parts_.pasteboard->snapshot(fallbackPasteboardBudget);
    if (const auto* gap = std::get_if<SnapshotGap>(&saving)) co_return answer({FallbackPath::noSnapshot{*gap}});
    saved_ = std::get<PasteboardSnapshot>(std::move(saving));
    co_return std::nullopt;
  }

  // The writer that pastes through the route, and the insertion that reads
  // the field back around it.
  void makeWriter() {
    if (diagnostic_ && editor_) diagnostic_->route = InsertionDiagnostic::Route::clipboardEditor;
    if (diagnostic_ && !editor_ && !pasteOnly_) diagnostic_->route = InsertionDiagnostic::Route::fallback;
    writer_ = std::make_shared<ClipboardPasteWriter<Route>>(*parts_.pasteboard, *parts_.menu, *item_, saved_->owner);
    if (pasteOnly_)
      insertion_ = std::make_shared<PasteOnlyInsertion<Route>>(writer_);
    else
      insertion_ =
          std::make_shared<AccessibilityDirectInsertion>(parts_.tree, writer_, parts_.detection, *parts_.queue);
  }

  // A keystroke that pastes the primary selection takes the text from
  // there: it is set beside the pasteboard, saved first and given back with
  // it.
  boost::asio::awaitable<Answer> lendPrimarySelection() {
    primaryPaste_ = pasteOnly_ && pastesPrimarySelection(PasteOnlyTargets::pasteKeystroke(
                                      facts_.bundleId, target_.target.identity.terminal));
    if (!primaryPaste_) co_return std::nullopt;
    if (!parts_.primary) co_return answer({FallbackPath::noRoute{}});
    auto saving = co_await parts_.primary->snapshot(fallbackPasteboardBudget);
    if (const auto* gap = std::get_if<SnapshotGap>(&saving)) co_return answer({FallbackPath::noSnapshot{*gap}});
    auto saved = std::get<PasteboardSnapshot>(std::move(saving));
    const auto written = co_await parts_.primary->writeVelunor(clipboardText(request_));
    if (const auto* failing = std::get_if<PasteboardWrite::failed>(&written.value)) {
      if (failing->cleared) (void)co_await restore(std::move(saved), *failing->cleared, *parts_.primary);
      co_return answer({FallbackPath::writeFailed{}});
    }
    primary_ = Lent{std::move(saved), std::get<PasteboardWrite::written>(written.value).offer};
    co_return std::nullopt;
  }

  boost::asio::awaitable<RestoreOutcome> givePrimaryBack() {
    if (!primary_) co_return RestoreOutcome::notNeeded;
    auto lent = std::move(*primary_);
    primary_.reset();
    co_return co_await restore(std::move(lent.saved), lent.ours, *parts_.primary);
  }

  // The gate, then the paste through the writer.
  void paste() {
    ActionGate::Preparation preparation;
    // A disabled paste item may come alive once the pasteboard holds text.
    if (disabled_)
      preparation = [this]() -> std::optional<ActionReport> {
        if (writer_->prepare(clipboardText(request_), target_)) return std::nullopt;
        return base_;
      };
    auto passed = parts_.actions.pass(request_, target_, snapshot_, signals_, lease_, Transport::clipboard,
                                      std::move(preparation));
    if (passed) {
      const auto detail = diagnostic_ ? diagnostic_->readbackDetail() : ReadbackDetail::off();
      auto inserted = insertion_->insert(request_, target_, passed->anchor, std::move(passed->permit), detail);
      execution_ = reported(std::move(inserted.result));
      trace_ = std::move(inserted.trace);
      if (inserted.pending) rereading_ = *inserted.pending;
    } else {
      execution_ = passed.error();
    }
    stroke_ = writer_->stroke();
    pasted_ = std::get_if<PasteStroke::pasted>(&stroke_.value);
    if (pasteOnly_ && pasted_)
      parts_.continuation->pressed(request_, target_, pressAccepted(trace_), parts_.clock->now());
    if (diagnostic_) {
      diagnostic_->transport = writer_->transport();
      diagnostic_->record(Phase::pasteWrite, execution_, trace_);
    }
    // Nothing reached the field: the same action may be claimed again.
    if (pasted_ == nullptr) lease_->release(actionId_);
    invalidated_ = isInvalidated(execution_);
  }

  // A paste that never ran, or found a newer copy on the pasteboard: the
  // pasteboard was not changed, only the primary selection is given back.
  boost::asio::awaitable<Answer> unpasted() {
    if (!std::holds_alternative<PasteStroke::notRun>(stroke_.value) &&
        !std::holds_alternative<PasteStroke::newerCopy>(stroke_.value))
      co_return std::nullopt;
    (void)co_await givePrimaryBack();
    if (invalidated_) co_return direct_ ? answer({FallbackPath::invalidated{}}) : Performed{execution_, std::nullopt};
    if (std::holds_alternative<PasteStroke::newerCopy>(stroke_.value)) co_return answer({FallbackPath::newerCopy{}});
    co_return Performed{execution_, outcomeOf(reportOf(execution_, base_), {FallbackPath::refused{}})};
  }

  // What the stroke came to: the report, the fallback's path, the change
  // of owner of our write when the pasteboard was changed, and for a paste
  // that landed, whether the target took the text from the pasteboard its
  // keystroke pastes from, where that pasteboard tells.
  struct Landed {
    ActionReport report;
    FallbackPath path{FallbackPath::invalidated{}};
    std::optional<OwnerChange> ours;
    std::optional<bool> taken;
  };

  boost::asio::awaitable<Landed> land() {
    Landed landed{base_, {FallbackPath::invalidated{}}, std::nullopt, std::nullopt};
    if (const auto* staged = std::get_if<PasteStroke::prepared>(&stroke_.value)) {
      landed.ours = staged->offer;
      if (!invalidated_) {
        landed.report = reportOf(execution_, base_);
        landed.path = writer_->preparationRefusal().value_or(FallbackPath{FallbackPath::refused{}});
      }
    } else if (const auto* failing = std::get_if<PasteStroke::writeFailed>(&stroke_.value)) {
      // A write that failed before its clear left the user's contents in
      // place: there is nothing to restore.
      landed.ours = failing->cleared;
      landed.path = {FallbackPath::writeFailed{}};
      if (!invalidated_)
        landed.report = {
            ActionReport::failed{actionId_, std::nullopt, VelunorCore::ActionFailureReason::executionFailed}};
    } else {
      landed.ours = pasted_->offer;
      landed.path = {FallbackPath::pasted{}};
      if (!invalidated_) {
        landed.report = co_await settle(reportOf(execution_, base_), trace_, rereading_, pasteOnly_, actionId_,
                                        diagnostic_, *parts_.clock);
        if (pasteOnly_ && pressAccepted(trace_)) {
          landed.taken = co_await takenByTarget(primaryPaste_ ? *parts_.primary : *parts_.pasteboard, *parts_.clock);
          // Nothing asked for the text: no paste landed, and the next
          // dictation is not spaced as if one had.
          if (landed.taken == false) parts_.continuation->pressed(request_, target_, false, parts_.clock->now());
        } else if (pressAccepted(trace_) && !std::holds_alternative<ActionReport::applied>(landed.report.value)) {
          // A field that has not shown the text by the settle's end may be
          // a program too busy to have read the pasteboard yet: the
          // person's contents are not put back before it has, or the paste
          // it makes later would be of them.
          (void)co_await takenByTarget(primaryPaste_ ? *parts_.primary : *parts_.pasteboard, *parts_.clock);
        }
        if (diagnostic_) diagnostic_->record(Phase::pasteSettled, reported(landed.report), trace_);
      }
    }
    co_return landed;
  }

  // The person's contents given back, the primary selection's first, and
  // the report as the restore leaves it.
  boost::asio::awaitable<Performed> giveBack(Landed landed) {
    const auto primaryRestored = co_await givePrimaryBack();
    auto generalRestored = RestoreOutcome::notNeeded;
    if (landed.ours) generalRestored = co_await restore(std::move(*saved_), *landed.ours, *parts_.pasteboard);
    const auto restored = worse(generalRestored, primaryRestored);
    auto composed = compose(std::move(landed.report), restored);
    if (diagnostic_) diagnostic_->record(Phase::restored, reported(composed.report));
    const bool accepted = pasted_ != nullptr && pressAccepted(trace_) && landed.taken.value_or(true);
    co_return Performed{invalidated_ ? invalidatedExecution : reported(composed.report),
                        ClipboardOutcome{composed.report, std::move(landed.path), restored, composed.notice, accepted}};
  }

  void refused(const ActionGateRefusal& refusal) const {
    if (parts_.actions.onRefusal) parts_.actions.onRefusal(refusal);
  }

  bool policyAllows(Transport transport) const {
    const auto required = VelunorCore::applicationPolicyRequirements(request_, transport);
    if (required.empty() || !parts_.actions.applicationPolicy) return true;
    return parts_.actions.applicationPolicy(
        facts_.bundleId, std::set<VelunorCore::ApplicationPolicyOperation>(required.begin(), required.end()));
  }

  // An answer that pasted nothing, over the base.
  Performed answer(FallbackPath path) const { return Performed{baseExecution_, outcomeOf(base_, std::move(path))}; }

  // A lease lost while the paste waited.
  Performed lost() const {
    refused({ActionGateRefusal::leaseLost{}});
    return direct_ ? answer({FallbackPath::invalidated{}}) : Performed{invalidatedExecution, std::nullopt};
  }

  ClipboardFallbackExecutor& executor_;
  Parts& parts_;
  VelunorCore::InsertionRequest request_;
  ClearedTarget target_;
  VelunorCore::RevalidationSnapshot snapshot_;
  VelunorCore::TargetSignals signals_;
  std::shared_ptr<ActionLease> lease_;
  std::shared_ptr<InsertionDiagnosticRecorder> diagnostic_;
  const FocusedTarget& facts_;
  const ActionReport capabilityMissing_;
  const bool pasteOnly_;
  const bool editor_;
  bool shown_ = false;
  std::string actionId_;
  std::optional<DirectInsertionExecutor::Settled> direct_;
  ActionExecution baseExecution_ = invalidatedExecution;
  ActionReport base_ = capabilityMissing_;
  std::optional<Route> item_;
  bool disabled_ = false;
  std::optional<PendingPaste> pasting_;
  std::optional<PasteboardSnapshot> saved_;
  std::shared_ptr<ClipboardPasteWriter<Route>> writer_;
  std::shared_ptr<DirectInsertion> insertion_;
  bool primaryPaste_ = false;
  std::optional<Lent> primary_;
  ActionExecution execution_ = invalidatedExecution;
  std::optional<InsertionTrace> trace_;
  std::shared_ptr<VelunorCore::PendingReadback> rereading_;
  PasteStroke stroke_;
  const PasteStroke::pasted* pasted_ = nullptr;
  bool invalidated_ = false;
};

boost::asio::awaitable<ClipboardFallbackExecutor::Performed> ClipboardFallbackExecutor::performRecorded(
    VelunorCore::InsertionRequest action, ClearedTarget target, VelunorCore::RevalidationSnapshot snapshot,
    VelunorCore::TargetSignals signals, std::shared_ptr<ActionLease> lease,
    std::shared_ptr<InsertionDiagnosticRecorder> diagnostic) {
  // Once a paste is under way a cancelled wait only ends early: the user's
  // pasteboard must still be put back.
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  Attempt attempt{*this,
                  std::move(action),
                  std::move(target),
                  std::move(snapshot),
                  std::move(signals),
                  std::move(lease),
                  std::move(diagnostic)};
  co_return co_await attempt.run();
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
