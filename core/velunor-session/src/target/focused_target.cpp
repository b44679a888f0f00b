#include "velunor/session/target/focused_target.hpp"

#include "velunor/session/target/context_reading.hpp"

namespace velunor::session::ports {

target::CapturedContext FocusedTarget::capture_context(target::CapturedTarget captured,
                                                       protocol::generated::RequestedOperation operation,
                                                       target::ContextGrant grant) {
  const target::ContextTarget facts = target::ContextTarget::of(captured);
  const std::shared_ptr<ContextReads> reads = context_reads(captured);
  if (!reads)
    return target::CapturedContext::unanchored(captured.id, operation, target::ContextGap::Kind::textUnreadable);
  return target::read_context(*reads, facts, operation, grant.reach == target::ContextReach::anchorOnly);
}

target::TargetComparison FocusedTarget::compare(const target::CapturedTarget&) {
  return target::TargetComparison::changed(target::TargetChange::unreadable);
}

std::expected<target::TargetShape, target::TargetCaptureFailure> FocusedTarget::recheck_shape(
    const target::CapturedTarget&) {
  return std::unexpected(target::TargetCaptureFailure::unreadable);
}

}  // namespace velunor::session::ports
