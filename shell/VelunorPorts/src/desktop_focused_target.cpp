#include "VelunorPorts/desktop_focused_target.hpp"

#include "VelunorAgent/TargetCapture/core_target_records.hpp"
#include "VelunorCore/target_vocabulary.hpp"
#include "VelunorPorts/desktop_focus_watch.hpp"
#include "VelunorPorts/desktop_target_handle.hpp"
#include "VelunorPorts/main_context_reads.hpp"
#include "VelunorPorts/on_main.hpp"
#include "VelunorPorts/readmission.hpp"

namespace VelunorPorts {

using VelunorCore::BoundaryError;
using VelunorCore::TargetCaptureError;

namespace {

std::unexpected<BoundaryError<TargetCaptureError>> failed(VelunorAgent::TargetCaptureFailure failure) {
  return std::unexpected(BoundaryError<TargetCaptureError>(VelunorCore::targetCaptureError(failure)));
}

std::unexpected<BoundaryError<TargetCaptureError>> unreadable() {
  return std::unexpected(BoundaryError<TargetCaptureError>(TargetCaptureError::Unreadable));
}

}  // namespace

std::expected<VelunorCore::PendingTarget, BoundaryError<TargetCaptureError>> DesktopFocusedTarget::begin() {
  auto pending = onMain(*queue_, [&] { return capture_->begin(); });
  if (!pending) return failed(pending.error());
  auto handle = std::make_shared<DesktopTargetHandle>(*pending);
  return VelunorAgent::corePendingTarget(*pending, std::move(handle));
}

std::expected<VelunorCore::CapturedTarget, BoundaryError<TargetCaptureError>> DesktopFocusedTarget::complete(
    const VelunorCore::PendingTarget& pending) {
  const auto handle = DesktopTargetHandle::of(pending.identity);
  if (!handle || !handle->pending()) return unreadable();
  auto captured = onMain(*queue_, [&] { return capture_->complete(*handle->pending()); });
  if (!captured) return failed(captured.error());
  handle->store(*captured);
  // The pending target's identity, so the same handle comes back with every
  // later call about this target.
  return VelunorCore::CapturedTarget{captured->id, VelunorAgent::coreFacts(captured->facts), pending.identity};
}

std::expected<VelunorCore::TargetComparison, BoundaryError<VelunorCore::PortFailure>> DesktopFocusedTarget::compare(
    const VelunorCore::CapturedTarget& captured) {
  const auto held = DesktopTargetHandle::held(captured);
  if (!held)
    return VelunorCore::TargetComparison{VelunorCore::TargetComparison::changed{VelunorCore::TargetChange::unreadable}};
  return onMain(*queue_, [&] { return capture_->compare(held->captured); });
}

std::expected<VelunorCore::TargetShape, BoundaryError<TargetCaptureError>> DesktopFocusedTarget::recheckShape(
    const VelunorCore::CapturedTarget& captured) {
  const auto held = DesktopTargetHandle::held(captured);
  if (!held) return unreadable();
  auto shape = onMain(*queue_, [&] { return capture_->recheckShape(held->captured); });
  if (!shape) return failed(shape.error());
  return *shape;
}

std::optional<std::string> DesktopFocusedTarget::applicationName(const VelunorCore::PendingTarget& pending) {
  const auto handle = DesktopTargetHandle::of(pending.identity);
  if (!handle || !handle->pending()) return std::nullopt;
  return onMain(*queue_, [&] { return capture_->applicationName(*handle->pending()); });
}

std::expected<std::shared_ptr<VelunorCore::FocusWatch>, BoundaryError<VelunorCore::PortFailure>>
DesktopFocusedTarget::watch(const VelunorCore::CapturedTarget& captured,
                            const std::shared_ptr<VelunorCore::FocusChanges>& changes) {
  const auto held = DesktopTargetHandle::held(captured);
  if (!held) return std::make_shared<DesktopFocusWatch>(std::nullopt, *queue_);
  auto watching = onMain(*queue_, [&] {
    return capture_->watch(held->captured, [changes](VelunorAgent::FocusChange change) { changes->changed(change); });
  });
  return std::make_shared<DesktopFocusWatch>(UncheckedWatch{std::move(watching)}, *queue_);
}

std::expected<std::optional<std::shared_ptr<VelunorCore::ContextReads>>, BoundaryError<VelunorCore::PortFailure>>
DesktopFocusedTarget::contextReads(const VelunorCore::CapturedTarget& captured) {
  const auto held = DesktopTargetHandle::held(captured);
  if (!held) return std::optional<std::shared_ptr<VelunorCore::ContextReads>>();
  return onMain(*queue_, [&]() -> std::optional<std::shared_ptr<VelunorCore::ContextReads>> {
    const auto admission = readmit(held->captured, held->handle->pending(), capture_, *queue_);
    const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
    if (cleared == nullptr) return std::nullopt;
    auto reads = contexts_->reads(cleared->target);
    if (!reads) return std::nullopt;
    return std::make_shared<MainContextReads>(std::move(reads), *queue_);
  });
}

}  // namespace VelunorPorts
