#include "VelunorAgent/Execution/direct_insertion.hpp"

#include <algorithm>
#include <utility>

#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

namespace {

using VelunorCore::ActionExecution;

VelunorCore::WriteOutcome writeOutcome(const std::expected<void, ElementWriteFailure>& written) {
  if (written) return VelunorCore::WriteOutcome::accepted;
  switch (written.error()) {
    case ElementWriteFailure::cannotComplete: return VelunorCore::WriteOutcome::cannotComplete;
    case ElementWriteFailure::apiDisabled: return VelunorCore::WriteOutcome::apiDisabled;
    case ElementWriteFailure::invalidElement: return VelunorCore::WriteOutcome::invalidElement;
    case ElementWriteFailure::attributeUnsupported: return VelunorCore::WriteOutcome::attributeUnsupported;
    case ElementWriteFailure::illegalArgument: return VelunorCore::WriteOutcome::illegalArgument;
    case ElementWriteFailure::notImplemented: return VelunorCore::WriteOutcome::notImplemented;
    case ElementWriteFailure::other: break;
  }
  return VelunorCore::WriteOutcome::other;
}

std::optional<VelunorPlatform::AccessibilityElement> elementOf(const ClearedTarget& target) {
  const auto handle = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles);
  if (!handle) return std::nullopt;
  return handle->element();
}

}  // namespace

void AccessibilityReadbackReads::requireMain() const {
  if (!queue_->isMain()) VelunorShellSupport::stopProcess("a readback read ran off the main thread");
}

VelunorCore::SecureVerdict AccessibilityReadbackReads::recheck() {
  requireMain();
  return detection_->recheck(target_);
}

bool AccessibilityReadbackReads::sameIdentity() {
  requireMain();
  return std::holds_alternative<TargetComparison::same>(detection_->compareReadbackIdentity(target_).value);
}

std::optional<std::int64_t> AccessibilityReadbackReads::documentLength() {
  requireMain();
  if (!element_) return std::nullopt;
  const auto count = tree_->characterCount(*element_);
  if (!count) return std::nullopt;
  return *count;
}

std::optional<std::vector<std::uint16_t>> AccessibilityReadbackReads::text(const VelunorCore::Utf16Range& range) {
  requireMain();
  if (!element_) return std::nullopt;
  const auto units = tree_->text(*element_, UTF16Span{range.start, std::max(range.start, range.end)});
  if (!units) return std::nullopt;
  return std::vector<std::uint16_t>(units->begin(), units->end());
}

std::optional<VelunorCore::Utf16Range> AccessibilityReadbackReads::selectedRange() {
  requireMain();
  if (!element_) return std::nullopt;
  const auto range = tree_->selectedUTF16Range(*element_);
  if (!range) return std::nullopt;
  return VelunorCore::Utf16Range{range->start, range->end};
}

bool AccessibilityReadbackReads::detailOn() {
  requireMain();
  return detail_ && detail_();
}

InsertionReport AccessibilityDirectInsertion::insert(const VelunorCore::InsertionRequest& action,
                                                     const ClearedTarget& on, const VerifiedAnchor& at,
                                                     MutationPermit permit, const ReadbackDetail& detail) {
  const bool usesClipboard = writer_->usesClipboard();
  const auto trace = VelunorCore::insertionTrace(at.tier, action);
  const VelunorCore::ReadbackAnchor anchor{at.actionId,     at.targetId,     at.range,          at.span,
                                           at.windowDigest, at.aroundDigest, at.selectedDigest, at.documentLength,
                                           at.tier};
  const auto& facts = on.target.facts;
  const VelunorCore::DirectTarget direct{on.target.id, facts.insertion, facts.role, usesClipboard};
  const auto failed = [&](VelunorCore::ActionFailureReason reason) {
    return VelunorCore::ActionReport{VelunorCore::ActionReport::failed{action.anchor.actionId, std::nullopt, reason}};
  };

  const auto plan = VelunorCore::insertionPlanWrite(action, direct, anchor, trace);
  if (const auto* refused = std::get_if<VelunorCore::WritePlan::refused>(&plan.value))
    return {failed(refused->reason), trace, std::nullopt};
  const auto& write = std::get<VelunorCore::WritePlan::write>(plan.value);
  const auto element = elementOf(on);
  if (!element) return {failed(VelunorCore::ActionFailureReason::targetUnavailable), write.trace, std::nullopt};

  const auto outcome = writeOutcome(writer_->replaceSelectedText(*element, write.planned.text, at, std::move(permit)));
  const auto reads =
      std::make_shared<AccessibilityReadbackReads>(tree_, element, on, detection_, detail.isOn, *queue_);
  auto first = VelunorCore::insertionAfterWrite(write.planned, direct, outcome, writer_->attemptedMutation(), reads,
                                                detail.extra, write.trace);
  return {VelunorCore::insertionVerdictResult(first.verdict, action.anchor.actionId), std::move(first.trace),
          std::move(first.pending)};
}

VelunorCore::Readback AccessibilityDirectInsertion::reready(const std::shared_ptr<VelunorCore::PendingReadback>& pending,
                                                            VelunorCore::InsertionTrace& trace) {
  auto reread = pending->reread(trace);
  trace = std::move(reread.trace);
  return std::move(reread.readback);
}

const std::vector<std::chrono::milliseconds>& InsertionSettleTimings::polls() {
  static const std::vector<std::chrono::milliseconds> polls = [] {
    std::vector<std::chrono::milliseconds> made;
    for (const auto ms : VelunorCore::insertionSettlePollsMs()) made.emplace_back(ms);
    return made;
  }();
  return polls;
}

boost::asio::awaitable<ActionExecution> DirectInsertionExecutor::execute(VelunorCore::InsertionRequest action,
                                                                         ClearedTarget target,
                                                                         VelunorCore::RevalidationSnapshot snapshot,
                                                                         VelunorCore::TargetSignals signals,
                                                                         std::shared_ptr<ActionLease> lease) {
  auto settled = co_await performSettled(std::move(action), std::move(target), std::move(snapshot),
                                         std::move(signals), std::move(lease), nullptr);
  co_return std::move(settled.execution);
}

boost::asio::awaitable<DirectInsertionExecutor::Settled> DirectInsertionExecutor::performSettled(
    VelunorCore::InsertionRequest action, ClearedTarget target, VelunorCore::RevalidationSnapshot snapshot,
    VelunorCore::TargetSignals signals, std::shared_ptr<ActionLease> lease,
    std::shared_ptr<InsertionDiagnosticRecorder> diagnostic) {
  using Phase = InsertionDiagnostic::Phase;
  const auto detail = diagnostic ? diagnostic->readbackDetail() : ReadbackDetail::off();
  const auto record = [&](Phase phase, const Settled& now) {
    if (diagnostic) diagnostic->record(phase, now.execution, now.trace);
  };
  const auto& actionId = action.anchor.actionId;

  Settled now{ActionExecution{ActionExecution::invalidated{}}, std::nullopt};
  std::shared_ptr<VelunorCore::PendingReadback> pending;
  auto passed =
      actions_.pass(action, target, snapshot, signals, lease, VelunorCore::ApplicationExecutionTransport::direct);
  if (!passed) {
    now.execution = passed.error();
  } else {
    auto report = insertion_->insert(action, target, passed->anchor, std::move(passed->permit), detail);
    now = {ActionExecution{ActionExecution::reported{std::move(report.result)}}, std::move(report.trace)};
    if (report.pending) pending = *report.pending;
    // A write the field refused without a change can be tried once more by
    // another route under the same claim.
    if (VelunorCore::insertionHandsBackClaim(*now.trace)) lease->release(actionId);
  }
  record(Phase::directWrite, now);

  const bool invalidated = std::holds_alternative<ActionExecution::invalidated>(now.execution.value);
  if (!invalidated && now.trace && pending) {
    if (const auto settle = VelunorCore::insertionSettle(*now.trace, pending)) {
      while (const auto sleep = (*settle)->nextSleepMs()) {
        // A cancelled wait only ends early: the poll still runs.
        co_await clock_->sleep(std::chrono::milliseconds(*sleep));
        ++now.trace->settlePolls;
        (*settle)->polled(insertion_->reready(pending, *now.trace));
        record(Phase::readbackPoll, now);
      }
      auto settled = (*settle)->finish(*now.trace);
      now = {ActionExecution{ActionExecution::reported{VelunorCore::insertionVerdictResult(settled.verdict, actionId)}},
             std::move(settled.trace)};
    }
  }
  record(Phase::directSettled, now);
  co_return now;
}

}  // namespace VelunorAgent
