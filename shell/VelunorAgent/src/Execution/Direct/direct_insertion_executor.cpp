#include "VelunorAgent/Execution/Direct/direct_insertion_executor.hpp"

#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <utility>

namespace VelunorAgent {

using VelunorCore::ActionExecution;

boost::asio::awaitable<ActionExecution> DirectInsertionExecutor::execute(VelunorCore::InsertionRequest action,
                                                                         ClearedTarget target,
                                                                         VelunorCore::RevalidationSnapshot snapshot,
                                                                         VelunorCore::TargetSignals signals,
                                                                         std::shared_ptr<ActionLease> lease) {
  auto settled = co_await performSettled(std::move(action), std::move(target), std::move(snapshot), std::move(signals),
                                         std::move(lease), nullptr);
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
      // A cancelled wait must not end the attempt: the field was written,
      // so the polls and the verdict still follow.
      co_await boost::asio::this_coro::throw_if_cancelled(false);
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
      // A write the field took and showed nothing of through the settling
      // (a browser's field that answers the write and writes nothing) is
      // handed back as a refused one is: an insert, or a replacement whose
      // selection is still there to be pasted over.
      if (now.trace->notApplied && (now.trace->operation == VelunorCore::RequestedOperation::insert ||
                                    now.trace->operation == VelunorCore::RequestedOperation::replaceSelection))
        lease->release(actionId);
    }
  }
  record(Phase::directSettled, now);
  co_return now;
}

}  // namespace VelunorAgent
