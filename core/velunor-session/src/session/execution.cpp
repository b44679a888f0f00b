#include "loop.hpp"

#include <variant>

#include "velunor/protocol/views/action.hpp"

namespace velunor::session {

using client::error::ClientError;
using ports::SessionEvent;

namespace {

struct ExecutionJob {
  std::optional<async::oneshot::Receiver<std::monostate>> previous;
  std::optional<async::oneshot::Receiver<std::monostate>> preview;
  async::oneshot::Sender<std::monostate> completion;
  wire::DictationAction action;
  target::CapturedTarget target;
  target::RevalidationSnapshot snapshot;
  std::shared_ptr<execution::ActionLease> lease;
  std::shared_ptr<ports::TextInserter> inserter;
  Poster poster;
  DictationAttemptId attempt;
  std::uint64_t generation = 0;
  bool key_lost = false;
};

// One planned write: after the previous one and the preview, ask the loop
// for the target signals, have the shell write, report the outcome to the
// loop and the result to the server.
asio::awaitable<void> run_execution(ExecutionJob job) {
  if (job.previous) (void)co_await job.previous->receive();
  const bool previewed = job.preview.has_value();
  if (job.preview) (void)co_await job.preview->receive();
  const auto action_id = protocol::views::action::anchor(job.action).action_id;

  target::TargetSignals signals;
  {
    auto [reply, answer] = async::oneshot::channel<target::TargetSignals>();
    if (job.poster.post(Command{Command::ExecutorReady{job.attempt, action_id, previewed, std::move(reply)}})) {
      if (auto answered = co_await answer.receive()) signals = std::move(*answered);
    }
  }

  // A secure field is never handed to the shell, whatever admitted it; a
  // dictation whose key was lost writes nothing, and the text stays with
  // the person as it does when a field is gone.
  std::optional<execution::ActionExecution> written;
  if (job.target.is_secure_field()) {
    written = execution::inserter::reported(action_id, wire::ActionFailureReason::secureTarget);
  } else if (job.key_lost) {
    written = execution::inserter::reported(action_id, wire::ActionFailureReason::targetUnavailable);
  } else {
    written = co_await job.inserter->execute(job.action, job.target, job.snapshot, std::move(signals), job.lease);
  }
  const execution::ActionExecution outcome = std::move(*written);

  std::shared_ptr<ports::LiveSession> live;
  {
    auto [reply, answer] = async::oneshot::channel<std::shared_ptr<ports::LiveSession>>();
    if (job.poster.post(Command{Command::Executed{job.attempt, outcome, std::move(reply)}})) {
      if (auto answered = co_await answer.receive()) live = std::move(*answered);
    }
  }
  if (const auto* result = outcome.reported(); result != nullptr && live) {
    auto sent = co_await live->send_action_result(*result);
    (void)job.poster.post(Command{Command::ResultSent{job.attempt, std::move(sent)}});
  }
  (void)job.poster.post(Command{Command::ExecutionDone{job.generation}});
  (void)job.completion.send(std::monostate{});
}

}  // namespace

void SessionLoop::execute(DictationAttemptId id) {
  if (!current(id)) return;
  Attempt& a = *attempt_;
  auto [completion, done] = async::oneshot::channel<std::monostate>();
  ExecutionJob job{std::move(execution_),
                   std::move(a.preview_signal),
                   std::move(completion),
                   *a.action,
                   a.cleared->target(),
                   *a.snapshot,
                   a.lease,
                   ports_.inserter,
                   poster_,
                   id,
                   ++execution_generation_,
                   a.key_lost};
  a.preview_signal.reset();
  execution_.emplace(std::move(done));
  (void)runtime_.spawn(run_execution(std::move(job)));
}

void SessionLoop::writing(DictationAttemptId id) {
  if (!current(id)) return;
  attempt_->stage = AttemptStage::writing;
  disarm_watchdog(Watchdog::AudioStart, id);
  disarm_watchdog(Watchdog::AudioFlow, id);
  publish(DictationPhase{DictationPhase::Writing{id, attempt_->final_text}});
  // The service's acceptance, late while the key was held, is still
  // awaited: the writing frame says so from its start.
  if (current(id) && attempt_->late && !attempt_->accepted) notify(SessionEvent::AnswerLate{id});
  if (current(id) && attempt_->accepted) arm(Watchdog::Result, id, timings_.result);
}

void SessionLoop::executor_ready(Command::ExecutorReady ready) {
  const auto now = ports_.clock->now();
  target::TargetSignals signals;
  if (current(ready.attempt)) {
    Attempt& a = *attempt_;
    if (a.action_records.size() < 16) a.action_records.emplace_back(ready.action_id, now);
    if (ready.previewed && a.stage == AttemptStage::previewing) {
      a.marks.mark(LatencyMark::previewEnded, now);
      if (a.preview_task) a.preview_task->abort();
      a.preview_task.reset();
      a.stage = AttemptStage::executing;
      publish(DictationPhase{DictationPhase::Executing{ready.attempt}});
    }
    signals.changes = attempt_->focus_changes;
    signals.observes_element = attempt_->focus && attempt_->focus->observes_element();
  }
  (void)ready.reply.send(std::move(signals));
}

asio::awaitable<void> SessionLoop::executed(Command::Executed& done) {
  const auto* result = done.execution.reported();
  if (result != nullptr && current(done.attempt)) {
    if (const auto* failed = std::get_if<wire::ActionFailed>(&result->value())) {
      attempt_->local_failure = failed->error();
    }
    attempt_->action_result = *result;
  }
  co_await describe_aimed();
  const bool wrote = result != nullptr && (std::holds_alternative<wire::ActionApplied>(result->value()) ||
                                           std::holds_alternative<wire::ActionUnverified>(result->value()));
  if (wrote && current(done.attempt) && attempt_->cleared) {
    const auto bundle = attempt_->cleared->target().facts.bundle_id;
    const auto now = ports_.clock->now();
    shared_->connect([&](ConnectView& view) { view.aimed.emplace(bundle, now); });
  }
  std::shared_ptr<ports::LiveSession> live;
  if (result != nullptr && current(done.attempt)) {
    attempt_->stage = AttemptStage::executed;
    live = attempt_->live;
  }
  (void)done.reply.send(std::move(live));
}

void SessionLoop::result_sent(DictationAttemptId id, const std::expected<void, ClientError>& result) {
  if (result) {
    const auto now = ports_.clock->now();
    if (current(id)) {
      attempt_->marks.mark(LatencyMark::resultSent, now);
      arm(Watchdog::Completion, id, timings_.completion);
    }
    return;
  }
  report(result.error(), true, id, false);
  if (current(id)) arm(Watchdog::Completion, id, timings_.completion);
}

void SessionLoop::execution_done(std::uint64_t generation) {
  if (!execution_ || generation != execution_generation_) return;
  execution_.reset();
  sync();
  notify(SessionEvent::Recovery{can_copy_recovery()});
  notify(SessionEvent::LastHeard{can_copy_last_heard()});
  notify(SessionEvent::Template{template_available()});
  notify(SessionEvent::Busy{busy()});
}

asio::awaitable<void> SessionLoop::describe_aimed() {
  if (!attempt_ || !attempt_->lease) co_return;
  auto aimed = attempt_->lease->aimed();
  if (!aimed) co_return;
  if (attempt_->cleared && aimed->target().id == attempt_->cleared->target().id) co_return;
  const auto id = attempt_->id;
  const auto port = ports_.target;
  const auto pending = target::PendingTarget::of(aimed->target());
  auto waiting_1 = runtime_.run_blocking([port, pending] { return port->application_name(pending); });
  auto named = co_await std::move(waiting_1);
  if (!current(id)) co_return;
  attempt_->target_codes = target::ReliabilityTargetCodes::of(aimed->target());
  attempt_->application_name = named ? std::move(*named) : std::nullopt;
  attempt_->cleared = std::move(aimed);
}

}  // namespace velunor::session
