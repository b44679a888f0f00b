#pragma once

#include <memory>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/Paste/clipboard_paste_writer.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"

namespace VelunorAgent {

// Puts the text at the caret of a field that takes text only by paste. Such
// a field's text cannot be read back, so a delivered paste stays unverified.
// Main thread; one paste.
template <typename Item>
class PasteOnlyInsertion final : public DirectInsertion {
 public:
  explicit PasteOnlyInsertion(std::shared_ptr<ClipboardPasteWriter<Item>> writer) : writer_(std::move(writer)) {}

  InsertionReport insert(const VelunorCore::InsertionRequest& action, const ClearedTarget& on, const VerifiedAnchor& at,
                         MutationPermit permit, const ReadbackDetail&) override {
    using Reason = VelunorCore::ActionFailureReason;
    auto trace = VelunorCore::insertionTrace(at.tier, action);
    const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value);
    const auto* replace = std::get_if<VelunorCore::ActionEdit::replaceSelection>(&action.edit.value);
    trace.operation = replace != nullptr ? VelunorCore::RequestedOperation::replaceSelection
                                         : VelunorCore::RequestedOperation::insert;
    const auto failed = [&](Reason reason) {
      return InsertionReport{
          VelunorCore::ActionReport{VelunorCore::ActionReport::failed{action.anchor.actionId, std::nullopt, reason}},
          trace, std::nullopt};
    };
    if (insert == nullptr && replace == nullptr) return failed(Reason::unsupportedAction);
    if (on.target.facts.insertion != VelunorCore::InsertionRoute::pasteOnly) return failed(Reason::capabilityMissing);
    if (action.anchor.actionId != at.actionId || on.target.id != at.targetId) return failed(Reason::executionFailed);
    // A paste lands at the caret, or over the selection, which it replaces
    // as a person's paste does: only one read for it, in a field that shows
    // its text, and still the one under the anchor.
    const bool selected = at.range.start != at.range.end;
    if (insert != nullptr && selected) return failed(Reason::unsupportedAction);
    if (replace != nullptr &&
        (!selected || !on.target.facts.operations.replaceSelection || !on.target.facts.operations.readSelection))
      return failed(Reason::unsupportedAction);
    const auto& text = insert != nullptr ? insert->text : replace->text;
    const auto element = elementOf(on);
    if (!element) return failed(Reason::targetUnavailable);

    const auto outcome = writeOutcomeOf(writer_->replaceSelectedText(*element, text, at, std::move(permit)));
    const VelunorCore::Readback readback{VelunorCore::Readback::unavailable{
        VelunorCore::writeOutcomeDelivered(outcome) ? VelunorCore::ReadbackGap::noContentCheck
                                                    : VelunorCore::ReadbackGap::notDelivered}};
    const auto verdict = VelunorCore::insertionVerdictOf(outcome, readback);
    const bool attempted = writer_->attemptedMutation();
    trace.write = attempted ? std::optional(outcome) : std::nullopt;
    trace.readback = readback;
    trace.writes = attempted ? 1 : 0;
    return {VelunorCore::insertionVerdictResult(verdict, action.anchor.actionId), std::move(trace), std::nullopt};
  }

  VelunorCore::Readback reready(const std::shared_ptr<VelunorCore::PendingReadback>& pending,
                                VelunorCore::InsertionTrace& trace) override {
    auto reread = pending->reread(trace);
    trace = std::move(reread.trace);
    return std::move(reread.readback);
  }

  const ClipboardPasteWriter<Item>& writer() const noexcept { return *writer_; }

 private:
  std::shared_ptr<ClipboardPasteWriter<Item>> writer_;
};

}  // namespace VelunorAgent
