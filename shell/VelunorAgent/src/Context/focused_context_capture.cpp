#include "VelunorAgent/Context/focused_context_capture.hpp"

namespace VelunorAgent {

VelunorCore::ContextTarget FocusedContextCapture::contextTarget(const ClearedTarget& target) {
  const auto& facts = target.target.facts;
  return {target.target.id,
          facts.editable,
          facts.anchor,
          facts.insertion == InsertionRoute::pasteOnly,
          false,
          facts.operations.readSelection,
          facts.operations.readSurroundingText,
          target.target.identity.shape.subrole == ElementSubrole::secureTextField};
}

CapturedContext FocusedContextCapture::capture(const ClearedTarget& target, RequestedOperation operation,
                                               const ContextGrant& grant) {
  if (grant.targetId != target.target.id)
    return CapturedContext::omitted(target.target.id, operation, ContextGap{ContextGap::foreignGrant{}});
  return capture(target, operation, grant.reach);
}

CapturedContext FocusedContextCapture::capture(const ClearedTarget& target, RequestedOperation operation,
                                               ContextReach reach) {
  if (target.contextLatch->claimed())
    return CapturedContext::omitted(target.target.id, operation, ContextGap{ContextGap::alreadyCaptured{}});
  // Claimed before anything is read: a failing read still uses up the
  // admission's one capture.
  target.contextLatch->claim();
  const auto context = VelunorCore::readContext(contextTarget(target), operation, reach, reads(target));
  return CapturedContext::fromCore(context);
}

}  // namespace VelunorAgent
