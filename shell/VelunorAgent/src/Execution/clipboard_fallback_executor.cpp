#include "VelunorAgent/Execution/clipboard_fallback_executor.hpp"

#include <boost/asio/this_coro.hpp>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/insertion_settle_timings.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::InsertionTrace;
using VelunorCore::WriteOutcome;

namespace {

// A delivered press the target answered without taking the text.
bool refusedOnDelivery(WriteOutcome outcome) {
  return outcome == WriteOutcome::attributeUnsupported || outcome == WriteOutcome::illegalArgument ||
         outcome == WriteOutcome::notImplemented;
}

}  // namespace

std::string ClipboardFallbackExecutor::clipboardText(const VelunorCore::InsertionRequest& action) {
  if (const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value)) return insert->text;
  if (const auto* replace = std::get_if<VelunorCore::ActionEdit::replaceSelection>(&action.edit.value))
    return replace->text;
  return {};
}

RestoreOutcome ClipboardFallbackExecutor::restore(PasteboardSnapshot snapshot, std::int64_t marker, Pasteboard& on) {
  // Anything newer than our own write is the user's, and stays.
  if (on.changeCount() != marker) return RestoreOutcome::skippedNewerCopy;
  const auto restored = on.restore(std::move(snapshot));
  const auto* done = std::get_if<PasteboardRestore::restored>(&restored.value);
  if (done == nullptr) return RestoreOutcome::failed;
  // Our clear is the one change after our write; more means another writer
  // came in between.
  return done->count == marker + 1 ? RestoreOutcome::restored : RestoreOutcome::raced;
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
    if (diagnostic) diagnostic->record(InsertionDiagnostic::Phase::readbackPoll, ActionExecution{ActionExecution::reported{report}}, trace);
    if (std::holds_alternative<VelunorCore::Readback::matches>(reread.readback.value))
      co_return ActionReport{ActionReport::applied{std::move(actionId), std::nullopt}};
  }
  co_return report;
}

}  // namespace VelunorAgent
