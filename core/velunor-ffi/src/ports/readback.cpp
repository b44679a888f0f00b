#include "velunor/ffi/ports/readback.hpp"

#include <utility>
#include <variant>

#include "velunor/ffi/generated/target_ports.hpp"
#include "velunor/session/execution/insertion_text.hpp"

namespace velunor::ffi::ports {

namespace pg = protocol::generated;
using readback::InsertionTrace;
using readback::InsertionVerdict;
using readback::Readback;
using readback::WriteOutcome;

session::target::SecureVerdict ReadbackBridge::recheck() { return shell_->recheck(); }

bool ReadbackBridge::same_identity() { return shell_->same_identity(); }

std::optional<std::int64_t> ReadbackBridge::document_length() { return shell_->document_length(); }

std::optional<std::u16string> ReadbackBridge::text(session::target::Utf16Range range) {
  auto units = shell_->text(range);
  if (!units) return std::nullopt;
  return std::u16string(units->begin(), units->end());
}

std::optional<session::target::Utf16Range> ReadbackBridge::selected_range() { return shell_->selected_range(); }

bool ReadbackBridge::detail_on() { return shell_->detail_on(); }

readback::ReadbackExtraRead ReadbackExtraRead::load() const {
  const std::lock_guard lock(mutex_);
  return extra_;
}

void ReadbackExtraRead::store(readback::ReadbackExtraRead extra) {
  const std::lock_guard lock(mutex_);
  // Once spent, a read running beside this one cannot give it back.
  extra_.spent = extra_.spent || extra.spent;
}

namespace {

// Runs one of the session's readbacks with a copy of the insertion's flag,
// no lock held while the shell reads.
template <typename Step>
auto with_extra_read(ReadbackExtraRead& extra, Step step) {
  readback::ReadbackExtraRead flag = extra.load();
  auto result = step(flag);
  extra.store(flag);
  return result;
}

}  // namespace

generated::Reread PendingReadback::reread(InsertionTrace trace) {
  ReadbackBridge bridge(reads_);
  const auto read =
      with_extra_read(*extra_, [&](readback::ReadbackExtraRead& flag) { return pending_.reread(bridge, flag, trace); });
  return generated::Reread{read.counted, std::move(trace)};
}

std::optional<std::uint32_t> ReadbackSettle::next_sleep_ms() const {
  const std::lock_guard lock(mutex_);
  const auto delay = settle_.next_delay();
  if (!delay) return std::nullopt;
  return static_cast<std::uint32_t>(delay->count());
}

void ReadbackSettle::polled(Readback readback) {
  const std::lock_guard lock(mutex_);
  settle_.record(readback);
}

generated::Settled ReadbackSettle::finish(InsertionTrace trace) const {
  const readback::Settle settle = [&] {
    const std::lock_guard lock(mutex_);
    return settle_;
  }();
  const InsertionVerdict verdict = settle.finish(trace);
  return generated::Settled{verdict, std::move(trace)};
}

InsertionTrace insertion_trace(session::target::ContentTier tier, const pg::DictationAction& action) {
  InsertionTrace trace;
  trace.tier = tier;
  trace.operation = std::holds_alternative<pg::ReplaceSelection>(action.value())
                        ? pg::RequestedOperation::replaceSelection
                        : pg::RequestedOperation::insert;
  return trace;
}

readback::WritePlan insertion_plan_write(const pg::DictationAction& action, const readback::DirectTarget& target,
                                         const readback::ReadbackAnchor& anchor, InsertionTrace trace) {
  return readback::direct::plan_write(action, target, anchor, trace);
}

generated::FirstReadback insertion_after_write(const readback::DirectWrite& planned,
                                               const readback::DirectTarget& target, WriteOutcome write, bool attempted,
                                               std::shared_ptr<generated::ReadbackReads> reads,
                                               std::shared_ptr<ReadbackExtraRead> extra, InsertionTrace trace) {
  ReadbackBridge bridge(reads);
  auto after = with_extra_read(*extra, [&](readback::ReadbackExtraRead& flag) {
    return readback::direct::after_write(planned, target, write, attempted, bridge, flag, trace);
  });
  generated::FirstReadback first{after.verdict, std::move(trace), std::nullopt};
  if (after.pending) {
    first.pending = std::make_shared<PendingReadback>(std::move(*after.pending), std::move(reads), std::move(extra));
  }
  return first;
}

InsertionVerdict insertion_verdict_of(WriteOutcome write, const Readback& readback) {
  return readback::verdict_of(readback, write);
}

generated::ActionReport insertion_verdict_result(const InsertionVerdict& verdict, const pg::ActionId& action_id) {
  switch (verdict.kind()) {
    case InsertionVerdict::Kind::applied:
      return {generated::ActionReport::applied{action_id, std::nullopt}};
    case InsertionVerdict::Kind::failed:
      return {generated::ActionReport::failed{action_id, std::nullopt, *verdict.failure()}};
    case InsertionVerdict::Kind::unverified:
      break;
  }
  return {generated::ActionReport::unverified{action_id, std::nullopt, *verdict.unverified_reason()}};
}

bool write_outcome_delivered(WriteOutcome write) noexcept {
  return write != WriteOutcome::apiDisabled && write != WriteOutcome::invalidElement;
}

bool insertion_refused_unchanged(const InsertionTrace& trace) noexcept {
  return trace.readback == Readback::unchanged() &&
         (trace.write == WriteOutcome::attributeUnsupported || trace.write == WriteOutcome::notImplemented);
}

bool insertion_hands_back_claim(const InsertionTrace& trace) noexcept {
  return insertion_refused_unchanged(trace) && trace.operation == pg::RequestedOperation::insert;
}

std::optional<std::shared_ptr<ReadbackSettle>> insertion_settle(const InsertionTrace& trace,
                                                                std::shared_ptr<PendingReadback> pending) {
  if (!pending) return std::nullopt;
  auto settle = readback::Settle::start(trace, pending->session());
  if (!settle) return std::nullopt;
  return std::make_shared<ReadbackSettle>(*settle);
}

std::vector<session::target::Utf16Range> readback_chunks(const session::target::Utf16Range& range) {
  return readback::chunks(range.start, range.end);
}

std::optional<pg::DictationAction> insertion_text_prepare(const pg::DictationAction& action,
                                                          const session::target::TargetFacts& facts, bool terminal) {
  namespace text = session::execution::insertion_text;
  return text::prepare(action, text::multi_line(facts, terminal));
}

}  // namespace velunor::ffi::ports
