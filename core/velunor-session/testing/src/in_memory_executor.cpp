#include "velunor/session/testing/in_memory_executor.hpp"

// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <utility>

#include "velunor/async/changes.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/action_reports.hpp"
#include "velunor/protocol/live/action_result.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/execution/gate.hpp"
#include "velunor/session/execution/insertion_text.hpp"

namespace velunor::session::testing {

namespace generated = protocol::generated;
using execution::ActionExecution;
using execution::readback::DirectTarget;
using execution::readback::DirectWrite;
using execution::readback::InsertionTrace;
using execution::readback::InsertionVerdict;
using execution::readback::ReadbackAnchor;
using execution::readback::WriteOutcome;
using target::Utf16Range;

namespace {

// A report built for the action with no observed revision; invalidated when
// the result's constructor refuses it.
ActionExecution reported(std::expected<generated::ActionResult, protocol::runtime::DecodeError> made) {
  if (!made) return ActionExecution::invalidated();
  return {std::move(*made)};
}

ActionExecution reported(const generated::ActionId& action_id, const InsertionVerdict& verdict) {
  const protocol::live::ActionSubject subject{action_id, std::nullopt};
  switch (verdict.kind()) {
    case InsertionVerdict::Kind::applied: {
      auto applied = generated::ActionApplied::make(action_id, subject.observed_revision);
      if (!applied) return ActionExecution::invalidated();
      return {generated::ActionResult(std::move(*applied))};
    }
    case InsertionVerdict::Kind::failed:
      return execution::inserter::reported(action_id, *verdict.failure());
    case InsertionVerdict::Kind::unverified:
      break;
  }
  return reported(protocol::live::unverified_result(subject, *verdict.unverified_reason()));
}

}  // namespace

// The field read back through the shell's reader of the written target.
class InMemoryExecutor::Reads final : public execution::readback::ReadbackReads {
 public:
  Reads(std::shared_ptr<InMemoryField> field, std::shared_ptr<ports::ContextReads> reads, generated::TargetId target_id,
        bool detail)
      : field_(std::move(field)), reads_(std::move(reads)), target_id_(std::move(target_id)), detail_(detail) {}

  target::SecureVerdict recheck() override { return reads_->recheck(); }
  bool same_identity() override { return field_->captured().id == target_id_; }
  std::optional<std::int64_t> document_length() override { return reads_->document_length(); }
  std::optional<std::u16string> text(Utf16Range range) override { return reads_->text(range.start, range.end); }
  std::optional<Utf16Range> selected_range() override { return reads_->selected_range(); }
  bool detail_on() override { return detail_; }

 private:
  const std::shared_ptr<InMemoryField> field_;
  const std::shared_ptr<ports::ContextReads> reads_;
  const generated::TargetId target_id_;
  const bool detail_;
};

// The gate's checks answered as the shell's direct executor answers them.
class InMemoryExecutor::Checks final : public execution::ActionGateChecks {
 public:
  Checks(InMemoryExecutor& executor, const generated::DictationAction& action, const target::CapturedTarget& target,
         const target::RevalidationSnapshot& snapshot, const target::TargetSignals& signals,
         execution::ActionLease& lease, ports::ContextReads* reads)
      : executor_(executor),
        action_(action),
        action_id_(protocol::views::action::anchor(action).action_id),
        target_(target),
        snapshot_(snapshot),
        signals_(signals),
        lease_(lease),
        reads_(reads) {}

  bool lease_live() override { return lease_.is_live(); }

  bool policy_allows(const std::vector<generated::ApplicationPolicyOperation>& operations) override {
    return !executor_.policy_ || executor_.policy_(target_.facts.bundle_id, operations);
  }

  std::optional<target::RevalidationRefusal> revalidate() override {
    const target::CapturedTarget live_field = executor_.field_->captured();
    const target::LiveTarget live{live_field.id, live_field.facts.operations, live_field.facts.insertion, signals_};
    const target::RevalidationVerdict verdict = target::revalidate(snapshot_, action_, live);
    if (const auto* refusal = verdict.refusal()) return *refusal;
    plan_ = *verdict.plan();
    return std::nullopt;
  }

  std::optional<execution::PermitRefusal> permit() override {
    if (reads_ == nullptr || !reads_->trusted()) return execution::PermitRefusal::untrusted;
    if (target_.identity.shape.subrole == target::ElementSubrole::secureTextField ||
        std::holds_alternative<target::SecureEvidence>(reads_->recheck().value)) {
      return execution::PermitRefusal::targetUnavailable;
    }
    return std::nullopt;
  }

  std::optional<generated::ActionResult> prepare() override {
    const auto prepared =
        execution::insertion_text::prepare(action_, execution::insertion_text::multi_line(target_.facts, false));
    if (!prepared) return refusal(generated::ActionFailureReason::executionFailed);
    const ReadbackAnchor anchor{action_id_,
                                snapshot_.target_id,
                                plan_->range,
                                plan_->span,
                                plan_->window_digest,
                                snapshot_.around_digest,
                                snapshot_.selected_digest,
                                plan_->document_length,
                                plan_->tier};
    trace_ = InsertionTrace{};
    trace_.tier = plan_->tier;
    const auto planned = execution::readback::direct::plan_write(*prepared, direct_target(), anchor, trace_);
    if (const auto reason = planned.refused()) return refusal(*reason);
    write_ = *planned.write();
    return std::nullopt;
  }

  // The action claimed in the ledger and then the lease, under the ledger's
  // lock: a known action is a duplicate and is not written again.
  bool claim() override {
    const auto answer = executor_.ledger_.claim(action_id_, [&] { return lease_.claim(action_id_); });
    if (const auto* known = answer.duplicate()) {
      duplicate_ = known->execution;
      return false;
    }
    return answer.claimed();
  }

  DirectTarget direct_target() const {
    return DirectTarget{target_.id, target_.facts.insertion, target_.facts.role, lease_.clipboard()};
  }

  const std::optional<ActionExecution>& duplicate_execution() const noexcept { return duplicate_; }
  const std::optional<DirectWrite>& planned_write() const noexcept { return write_; }
  InsertionTrace& trace() noexcept { return trace_; }

 private:
  std::optional<generated::ActionResult> refusal(generated::ActionFailureReason reason) const {
    const ActionExecution execution = execution::inserter::reported(action_id_, reason);
    if (const auto* result = execution.reported()) return *result;
    return std::nullopt;
  }

  InMemoryExecutor& executor_;
  const generated::DictationAction& action_;
  const generated::ActionId action_id_;
  const target::CapturedTarget& target_;
  const target::RevalidationSnapshot& snapshot_;
  const target::TargetSignals& signals_;
  execution::ActionLease& lease_;
  ports::ContextReads* reads_;
  std::optional<target::RevalidationPlan> plan_;
  std::optional<DirectWrite> write_;
  std::optional<ActionExecution> duplicate_;
  InsertionTrace trace_;
};

InMemoryExecutor::InMemoryExecutor(std::shared_ptr<InMemoryField> field,
                                   std::shared_ptr<const async::ClientClock> clock, Policy policy)
    : field_(std::move(field)), clock_(std::move(clock)), policy_(std::move(policy)) {}

void InMemoryExecutor::script_write(WriteOutcome outcome, Editor editor) {
  const std::lock_guard lock(mutex_);
  outcome_ = outcome;
  editor_ = editor;
}

void InMemoryExecutor::set_detail(bool detail) {
  const std::lock_guard lock(mutex_);
  detail_ = detail;
}

int InMemoryExecutor::writes() const {
  const std::lock_guard lock(mutex_);
  return writes_;
}

std::optional<InsertionTrace> InMemoryExecutor::last_trace() const {
  const std::lock_guard lock(mutex_);
  return last_trace_;
}

// Ends the read-back's wait when the sleep returns, or when the write's task
// goes while it sleeps.
class InMemoryExecutor::PauseEnds {
 public:
  explicit PauseEnds(InMemoryExecutor& executor) : executor_(executor) {}
  PauseEnds(const PauseEnds&) = delete;
  PauseEnds& operator=(const PauseEnds&) = delete;
  ~PauseEnds() {
    const async::TellsOnExit tells;
    const std::lock_guard lock(executor_.mutex_);
    executor_.readback_pause_.reset();
  }

 private:
  InMemoryExecutor& executor_;
};

std::optional<InMemoryExecutor::ReadbackPause> InMemoryExecutor::readback_pause() const {
  const std::lock_guard lock(mutex_);
  return readback_pause_;
}

int InMemoryExecutor::settled() const {
  const std::lock_guard lock(mutex_);
  return settled_;
}

void InMemoryExecutor::write(const DirectWrite& write, Editor editor) {
  std::u16string units = field_->units();
  const auto caret = static_cast<std::size_t>(write.reach.caret);
  if (caret + static_cast<std::size_t>(write.reach.replaced) > units.size()) return;
  units.replace(caret, static_cast<std::size_t>(write.reach.replaced), write.inserted);
  std::int64_t end = write.reach.caret + static_cast<std::int64_t>(write.inserted.size());
  if (editor == Editor::swallowsSpace && caret > 0 && units[caret - 1] == u' ') {
    units.erase(caret - 1, 1);
    --end;
  }
  field_->set_text(std::move(units), Utf16Range{end, end});
}

boost::asio::awaitable<ActionExecution> InMemoryExecutor::execute(generated::DictationAction action,
                                                                  target::CapturedTarget target,
                                                                  target::RevalidationSnapshot snapshot,
                                                                  target::TargetSignals signals,
                                                                  std::shared_ptr<execution::ActionLease> lease) {
  const generated::ActionId action_id = protocol::views::action::anchor(action).action_id;
  const std::shared_ptr<ports::ContextReads> context_reads = field_->context_reads(target);
  Checks checks(*this, action, target, snapshot, signals, *lease, context_reads.get());
  const execution::GateVerdict verdict =
      execution::gate::pass(action, execution::ApplicationExecutionTransport::direct, true, checks);
  if (const auto* refused = verdict.refused()) {
    if (checks.duplicate_execution()) co_return *checks.duplicate_execution();
    co_return refused->execution;
  }

  WriteOutcome outcome;
  Editor editor;
  bool detail;
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    outcome = outcome_;
    editor = editor_;
    detail = detail_;
    ++writes_;
  }
  const DirectWrite& planned = *checks.planned_write();
  const bool delivered = outcome != WriteOutcome::apiDisabled && outcome != WriteOutcome::invalidElement;
  if (delivered && (editor == Editor::applies || editor == Editor::swallowsSpace)) write(planned, editor);

  Reads reads(field_, context_reads, target.id, detail);
  execution::readback::ReadbackExtraRead extra;
  InsertionTrace& trace = checks.trace();
  const DirectTarget direct = checks.direct_target();
  const auto first = execution::readback::direct::after_write(planned, direct, outcome, true, reads, extra, trace);
  InsertionVerdict final_verdict = first.verdict;
  if (first.pending) {
    if (auto settle = execution::readback::Settle::start(trace, *first.pending)) {
      bool late_pending = editor == Editor::settlesLate;
      while (const auto delay = settle->next_delay()) {
        const auto pause = async::Duration::from_millis(static_cast<std::uint64_t>(delay->count()));
        {
          const async::TellsOnExit tells;
          const std::lock_guard lock(mutex_);
          readback_pause_ = ReadbackPause{++readback_pauses_, clock_->now().saturating_add(pause)};
        }
        const PauseEnds ends(*this);
        co_await clock_->sleep(pause);
        if (late_pending) {
          write(planned, Editor::applies);
          late_pending = false;
        }
        settle->record(first.pending->reread(reads, extra, trace).counted);
      }
      final_verdict = settle->finish(trace);
    }
  }
  if (final_verdict.kind() == InsertionVerdict::Kind::applied) lease->writes(planned.inserted);
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    last_trace_ = trace;
    ++settled_;
  }
  ActionExecution execution = reported(action_id, final_verdict);
  std::optional<generated::ActionResult> finished;
  if (const auto* result = execution.reported()) finished = *result;
  ledger_.finish(action_id, std::move(finished));
  co_return execution;
}

boost::asio::awaitable<ports::SwitchReply> InMemoryExecutor::switch_inserted(target::CapturedTarget target,
                                                                             std::string expected,
                                                                             std::string replacement,
                                                                             target::ContextGrant grant) {
  async::watch::Receiver<bool> paused = [&] {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    ++switches_;
    return paused_.subscribe();
  }();
  while (paused.borrow_and_update()) {
    if (!(co_await paused.changed())) break;
  }
  // Only the field written into, within its grant, as the policy allows its
  // route.
  const auto& facts = target.facts;
  const bool pasting = facts.insertion == target::InsertionRoute::pasteOnly ||
                       facts.insertion == target::InsertionRoute::clipboardEditor;
  const std::vector<generated::ApplicationPolicyOperation> operation = {
      pasting ? generated::ApplicationPolicyOperation::clipboardPaste
              : generated::ApplicationPolicyOperation::directInsert};
  if (field_->captured().id != target.id || grant.target_id != target.id || target.is_secure_field() ||
      (policy_ && !policy_(facts.bundle_id, operation))) {
    co_return ports::SwitchReply::unavailable;
  }
  // The expected text must still end at the caret, where the write left it.
  const std::u16string units = field_->units();
  const std::u16string old_text = protocol::text::utf16_from_utf8(expected);
  const auto caret = static_cast<std::size_t>(std::max<std::int64_t>(field_->selection().end, 0));
  if (caret > units.size() || caret < old_text.size() ||
      units.compare(caret - old_text.size(), old_text.size(), old_text) != 0) {
    co_return ports::SwitchReply::changed;
  }
  const std::u16string new_text = protocol::text::utf16_from_utf8(replacement);
  const std::size_t start = caret - old_text.size();
  std::u16string next = units.substr(0, start) + new_text + units.substr(caret);
  const auto end = static_cast<std::int64_t>(start + new_text.size());
  field_->set_text(std::move(next), Utf16Range{end, end});
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    ++switched_;
  }
  co_return ports::SwitchReply::switched;
}

void InMemoryExecutor::pause_switches(bool paused) {
  const std::lock_guard lock(mutex_);
  paused_.send(paused);
}

int InMemoryExecutor::switches() const {
  const std::lock_guard lock(mutex_);
  return switches_;
}

int InMemoryExecutor::switched() const {
  const std::lock_guard lock(mutex_);
  return switched_;
}

}  // namespace velunor::session::testing
