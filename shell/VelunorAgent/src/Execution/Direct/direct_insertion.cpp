#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"

#include <utility>

#include "VelunorAgent/Execution/Direct/accessibility_readback_reads.hpp"

namespace VelunorAgent {

VelunorCore::WriteOutcome writeOutcomeOf(const std::expected<void, ElementWriteFailure>& written) {
  if (written) return VelunorCore::WriteOutcome::accepted;
  switch (written.error()) {
    case ElementWriteFailure::cannotComplete:
      return VelunorCore::WriteOutcome::cannotComplete;
    case ElementWriteFailure::apiDisabled:
      return VelunorCore::WriteOutcome::apiDisabled;
    case ElementWriteFailure::invalidElement:
      return VelunorCore::WriteOutcome::invalidElement;
    case ElementWriteFailure::attributeUnsupported:
      return VelunorCore::WriteOutcome::attributeUnsupported;
    case ElementWriteFailure::illegalArgument:
      return VelunorCore::WriteOutcome::illegalArgument;
    case ElementWriteFailure::notImplemented:
      return VelunorCore::WriteOutcome::notImplemented;
    case ElementWriteFailure::other:
      break;
  }
  return VelunorCore::WriteOutcome::other;
}

std::optional<VelunorPlatform::AccessibilityElement> elementOf(const ClearedTarget& target) {
  const auto handle = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles);
  if (!handle) return std::nullopt;
  return handle->element();
}

InsertionReport AccessibilityDirectInsertion::insert(const VelunorCore::InsertionRequest& action,
                                                     const ClearedTarget& on, const VerifiedAnchor& at,
                                                     MutationPermit permit, const ReadbackDetail& detail) {
  const bool usesClipboard = writer_->usesClipboard();
  const auto trace = VelunorCore::insertionTrace(at.tier, action);
  const VelunorCore::ReadbackAnchor anchor{at.actionId,       at.targetId,       at.range,
                                           at.span,           at.windowDigest,   at.aroundDigest,
                                           at.selectedDigest, at.documentLength, at.tier};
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

  const auto outcome =
      writeOutcomeOf(writer_->replaceSelectedText(*element, write.planned.text, at, std::move(permit)));
  const auto reads = std::make_shared<AccessibilityReadbackReads>(tree_, element, on, detection_, detail.isOn, *queue_);
  auto first = VelunorCore::insertionAfterWrite(write.planned, direct, outcome, writer_->attemptedMutation(), reads,
                                                detail.extra, write.trace);
  return {VelunorCore::insertionVerdictResult(first.verdict, action.anchor.actionId), std::move(first.trace),
          std::move(first.pending)};
}

VelunorCore::Readback AccessibilityDirectInsertion::reready(
    const std::shared_ptr<VelunorCore::PendingReadback>& pending, VelunorCore::InsertionTrace& trace) {
  auto reread = pending->reread(trace);
  trace = std::move(reread.trace);
  return std::move(reread.readback);
}

}  // namespace VelunorAgent
