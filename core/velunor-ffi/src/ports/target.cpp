#include "velunor/ffi/ports/target.hpp"

#include <utility>

#include "velunor/session/execution/spacing.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/target/revalidation.hpp"

namespace velunor::ffi::ports {

namespace target = session::target;

target::TargetCaptureFailure capture_failure(generated::TargetCaptureError error) noexcept {
  // The shell's error numbers its cases from 1 in the session's order.
  return static_cast<target::TargetCaptureFailure>(static_cast<std::int32_t>(error) - 1);
}

std::expected<target::PendingTarget, target::TargetCaptureFailure> TargetBridge::begin() {
  auto pending = shell_->begin();
  if (!pending) return std::unexpected(capture_failure(pending.error()));
  return std::move(*pending);
}

std::expected<target::CapturedTarget, target::TargetCaptureFailure> TargetBridge::complete(
    target::PendingTarget pending) {
  auto captured = shell_->complete(pending);
  if (!captured) return std::unexpected(capture_failure(captured.error()));
  return std::move(*captured);
}

target::TargetComparison TargetBridge::compare(const target::CapturedTarget& captured) {
  const auto compared = shell_->compare(captured);
  if (!compared) return target::TargetComparison::changed(target::TargetChange::unreadable);
  return *compared;
}

std::expected<target::TargetShape, target::TargetCaptureFailure> TargetBridge::recheck_shape(
    const target::CapturedTarget& captured) {
  const auto shape = shell_->recheck_shape(captured);
  if (!shape) return std::unexpected(capture_failure(shape.error()));
  return *shape;
}

std::optional<std::string> TargetBridge::application_name(const target::PendingTarget& pending) {
  return shell_->application_name(pending);
}

std::shared_ptr<session::ports::FocusWatch> TargetBridge::watch(target::CapturedTarget captured,
                                                                std::shared_ptr<target::FocusChanges> changes) {
  auto watch = shell_->watch(captured, std::make_shared<FocusChanges>(std::move(changes)));
  if (!watch || !*watch) return std::make_shared<NoWatch>();
  return std::make_shared<WatchBridge>(std::move(*watch));
}

std::shared_ptr<session::ports::ContextReads> TargetBridge::context_reads(const target::CapturedTarget& captured) {
  auto reads = shell_->context_reads(captured);
  if (!reads || !*reads || !**reads) return nullptr;
  return std::make_shared<ReadsBridge>(std::move(**reads));
}

std::optional<std::u16string> ReadsBridge::text(std::int64_t start, std::int64_t end) {
  const auto units = reads_->text(target::Utf16Range{start, end});
  if (!units) return std::nullopt;
  return std::u16string(units->begin(), units->end());
}

std::optional<std::vector<std::uint16_t>> HeldReads::text(const target::Utf16Range& range) {
  const auto count = static_cast<std::int64_t>(units_.size());
  if (range.start < 0 || range.start > range.end || range.end > count) return std::nullopt;
  return std::vector<std::uint16_t>(units_.begin() + range.start, units_.begin() + range.end);
}

protocol::generated::FieldState field_state(const target::CapturedContext& context, bool context_allowed) {
  return target::field_state(context, context_allowed);
}

target::CapturedContext read_context(const target::ContextTarget& context_target,
                                     protocol::generated::RequestedOperation operation, target::ContextReach reach,
                                     std::shared_ptr<generated::ContextReads> reads) {
  ReadsBridge bridge(std::move(reads));
  return target::read_context(bridge, context_target, operation, reach == target::ContextReach::anchorOnly);
}

std::shared_ptr<generated::ContextReads> held_context_reads(std::vector<std::uint16_t> units,
                                                            std::optional<target::Utf16Range> selection,
                                                            std::optional<std::int64_t> document_length) {
  return std::make_shared<HeldReads>(std::move(units), selection, document_length);
}

std::string fit_insertion_leading(const std::string& text, std::optional<bool> before_joins) {
  return session::execution::spacing::fit_leading(text, before_joins);
}

std::string fit_insertion_trailing(const std::string& text, std::optional<bool> after_sets_apart) {
  return session::execution::spacing::fit_trailing(text, after_sets_apart);
}

std::optional<bool> insertion_end_joins(const std::string& text) {
  return session::execution::spacing::end_joins(text);
}

std::optional<bool> insertion_start_sets_apart(const std::string& text) {
  return session::execution::spacing::start_sets_apart(text);
}

}  // namespace velunor::ffi::ports
