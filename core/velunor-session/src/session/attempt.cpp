#include "loop.hpp"

#include <algorithm>
#include <variant>

#include "velunor/protocol/views/action.hpp"
#include "velunor/session/session/recovery.hpp"

namespace velunor::session {

using client::error::ClientError;
using ports::SessionEvent;

namespace {

wire::ReliabilityAudioFailureBoundary audio_boundary(StallCause cause) {
  switch (cause) {
    case StallCause::noFrames:
      return wire::ReliabilityAudioFailureBoundary::startupNoFrames;
    case StallCause::stopped:
      return wire::ReliabilityAudioFailureBoundary::framesStopped;
    case StallCause::overflow:
      return wire::ReliabilityAudioFailureBoundary::bufferOverflow;
    case StallCause::noCapture:
      break;
  }
  return wire::ReliabilityAudioFailureBoundary::unknown;
}

// An attempt that ended because the user signed out, or because the client
// is too old to go on, is kept out of reliability events.
bool suppressed(const DictationTerminal& terminal) {
  if (terminal.signed_out()) return true;
  const auto* failure = std::get_if<DictationFailure>(&terminal.value);
  return failure != nullptr && std::holds_alternative<DictationFailure::UpdateRequired>(failure->value);
}

// The ended attempt's record for reliability: how far it came, what failed
// and what it did, its account's problem raised where it is kept out of the
// events.
reliability::DictationAttemptEnd end_record(const Attempt& a, DictationAttemptId id, const DictationTerminal& terminal,
                                            bool practising) {
  std::optional<wire::ActionId> action_id;
  if (a.action) action_id = protocol::views::action::anchor(*a.action).action_id;
  auto record = reliability::DictationAttemptEnd::make(
      id, a.reveal_session ? a.session_id : std::nullopt, action_id,
      a.replacing ? wire::ReliabilityOperation::replaceSelection : wire::ReliabilityOperation::insert, terminal,
      practising);
  if (a.stall) record.failure_boundary.emplace(audio_boundary(*a.stall), std::nullopt);
  record.stage_reached = a.stage_reached;
  record.session_failure = a.session_failure;
  record.suppression_level = suppressed(terminal) ? std::max<AccountProblem>(a.account_problem, 1) : a.account_problem;
  record.policy_refusal = a.policy_verdict;
  record.rejection = a.rejection;
  record.target_codes = a.target_codes;
  record.has_action = a.action.has_value();
  record.server_action_result = a.action_result;
  record.trace_timing.anchor_ms = a.key_down_epoch_ms;
  record.trace_timing.actions = a.action_records;
  return record;
}

// What the ended dictation did, as the shell tells the person: its words,
// the application, why it was refused or failed, and the field it went to.
ports::DictationSummary summary_of(const Attempt& a) {
  ports::DictationSummary summary;
  summary.words = a.words;
  summary.application_name = a.application_name;
  summary.rejection = a.rejection;
  summary.local_failure = a.local_failure;
  summary.operation = a.replacing ? wire::RequestedOperation::replaceSelection : wire::RequestedOperation::insert;
  if (a.cleared) {
    summary.paste_only_target = a.cleared->target().facts.insertion == target::InsertionRoute::pasteOnly;
    summary.clipboard_editor_target = a.cleared->target().facts.insertion == target::InsertionRoute::clipboardEditor;
  }
  summary.template_note = a.template_note;
  return summary;
}

}  // namespace

void SessionLoop::progress(DictationAttemptId id, wire::ReliabilityStage stage, bool reveal) {
  if (!current(id)) return;
  Attempt& a = *attempt_;
  if (reveal) a.reveal_session = true;
  if (stage.value() >= wire::ReliabilityStage::cancellation || stage.value() <= a.stage_reached.value()) return;
  a.stage_reached = stage;
  reliability::DictationAttemptProgress record;
  record.practice = practising();
  record.attempt = id;
  record.stage = stage;
  if (a.reveal_session) record.session_id = a.session_id;
  notify(SessionEvent::Progress{record});
}

void SessionLoop::report(const ClientError& error, bool record, DictationAttemptId id, bool skip_account) {
  if (record && current(id)) attempt_->account_problem = std::max(attempt_->account_problem, account_problem(error));
  if (const auto* local = error.as<ClientError::Local>()) {
    if (local->failure == client::error::LocalFailure::notEnrolled) notify(SessionEvent::EnrollmentRequired{});
    return;
  }
  if (skip_account) return;
  auto task = [](std::shared_ptr<ports::SessionAccount> account, ClientError met) -> asio::awaitable<void> {
    co_await account->observe(std::move(met));
  };
  (void)runtime_.spawn(task(ports_.account, error));
}

asio::awaitable<void> SessionLoop::let_go(Attempt& a, const Ending& ending) {
  const DictationAttemptId id = a.id;
  const LiveDisposal live = ending.live;
  const audio::uplink::UplinkCancel uplink_reason = ending.uplink;
  if (a.lease) a.lease->end();
  a.watchdogs.abort_all();
  if (a.preview_task) a.preview_task->abort();
  if (a.focus) a.focus->stop();
  if (level_watch_ && level_watch_->first == id) level_watch_.reset();
  if (a.uplink) {
    const auto uplink = a.uplink;
    auto waiting_1 = runtime_.run_blocking([uplink, uplink_reason] { uplink->cancel(uplink_reason); });
    (void)co_await std::move(waiting_1);
  }
  if (a.connect_task) a.connect_task->abort();
  if (a.live) {
    switch (live) {
      case LiveDisposal::Cancel: {
        auto cancel = [](std::shared_ptr<ports::LiveSession> session) -> asio::awaitable<void> {
          co_await session->cancel();
        };
        (void)runtime_.spawn(cancel(a.live));
        break;
      }
      case LiveDisposal::Abort:
        a.live->abort();
        break;
      case LiveDisposal::Leave:
        break;
    }
  }
  if (live == LiveDisposal::Abort && a.reader_task) a.reader_task->abort();
  if (a.uplink_end_task) a.uplink_end_task->abort();
  a.live.reset();
  a.uplink.reset();
}

asio::awaitable<void> SessionLoop::end(const Ending& ending, DictationAttemptId id) {
  if (!current(id)) co_return;
  const DictationTerminal& terminal = ending.terminal;
  co_await describe_aimed();
  if (tap_candidate_ && tap_candidate_->first == id) tap_candidate_.reset();
  if (!current(id)) co_return;
  if (!attempt_->quiet_end) {
    hold_what_ended(terminal);
    notify(SessionEvent::Recovery{can_copy_recovery()});
    notify(SessionEvent::LastHeard{can_copy_last_heard()});
    notify(SessionEvent::Template{template_available()});
  }
  const auto now = ports_.clock->now();
  Attempt a = std::move(*attempt_);
  attempt_.reset();
  a.marks.mark(LatencyMark::terminal, now);
  co_await let_go(a, ending);
  if (terminal.signed_out()) a.account_problem = std::max<AccountProblem>(a.account_problem, 1);

  const auto record = end_record(a, id, terminal, practising());
  notify(SessionEvent::Latency{id, a.marks});
  const ports::DictationSummary summary = summary_of(a);
  if (const auto link = practice_link()) {
    link->ended(terminal, practice::PracticeSummary{a.words, a.hold_duration, a.rejection, a.local_failure});
  }
  notify(SessionEvent::Summary{id, summary});
  publish(DictationPhase::ended(id, terminal));
  notify(SessionEvent::AttemptEnd{record.with_latency(a.marks)});
  { const Attempt dropped = std::move(a); }
  if (!started_ || !registered_) {
    co_await stop_disruptions();
  } else {
    co_await prepare_input();
    refresh_unless_fresh();
  }
  publish(DictationPhase{DictationPhase::Idle{started_}});
}

void SessionLoop::hold_what_ended(const DictationTerminal& terminal) {
  const Attempt& a = *attempt_;
  const auto kept = recovery::kept(terminal, a.action, a.final_text, a.partial);
  std::optional<RecoveryScope> scope;
  if ((kept.recovery || kept.heard) && a.cleared)
    scope = RecoveryScope::of(a.cleared->target().facts, shared_->policy());
  const bool allowed = a.offer_recovery && recovery::recovery_allowed(scope, shared_->policy());

  std::optional<std::string> written;
  std::optional<target::ClearedTarget> written_into;
  std::optional<TemplateHeld> template_held;
  const auto* outcome = std::get_if<wire::SessionOutcome>(&terminal.value);
  const std::uint64_t hold_number = ++hold_number_;
  if (outcome != nullptr && *outcome == wire::SessionOutcome::Applied && a.action && a.action_result &&
      std::holds_alternative<wire::ActionApplied>(a.action_result->value()) && a.cleared) {
    if (const auto* insert = std::get_if<wire::InsertText>(&a.action->value())) {
      const auto lease_written = a.lease ? a.lease->written() : std::nullopt;
      written = lease_written ? protocol::runtime::NativeText(*lease_written).text() : insert->text().value().text();
      // The template the write applied, unless the write dropped it on its way.
      if (a.template_outcome && a.offer_recovery && !(a.lease && a.lease->template_dropped())) {
        template_held = TemplateHeld::make(*a.template_outcome, *written, *a.cleared, ports_.clock->now(), hold_number);
      }
    } else if (const auto* replace = std::get_if<wire::ReplaceSelection>(&a.action->value())) {
      written = replace->text().value().text();
    }
    if (written) written_into = a.cleared;
  }
  shared_->published([&](Published& published) {
    if (allowed && kept.recovery) {
      published.recovery = KeptRecovery{*kept.recovery, scope};
    } else {
      published.recovery.reset();
    }
    ++published.recovery_generation;
    if (allowed && kept.heard) {
      published.last_heard = LastHeard{*kept.heard, scope, written, written_into, hold_number};
    } else {
      published.last_heard.reset();
    }
    published.template_held = std::move(template_held);
  });
}

bool SessionLoop::can_copy_recovery() const {
  if (execution_) return false;
  const auto* access = shared_->policy();
  return shared_->published([&](const Published& published) {
    return published.recovery && recovery::recovery_allowed(published.recovery->scope, access);
  });
}

bool SessionLoop::can_copy_last_heard() const {
  if (execution_) return false;
  const auto* access = shared_->policy();
  return shared_->published([&](const Published& published) {
    return published.last_heard && recovery::recovery_allowed(published.last_heard->scope, access);
  });
}

void SessionLoop::drop_recovery() {
  shared_->published([](Published& published) {
    published.recovery.reset();
    ++published.recovery_generation;
  });
  notify(SessionEvent::Recovery{false});
}

void SessionLoop::forget_heard() {
  shared_->published([](Published& published) { published.last_heard.reset(); });
  notify(SessionEvent::LastHeard{false});
}

void SessionLoop::drop_kept() {
  drop_recovery();
  forget_heard();
  forget_template();
}

void SessionLoop::arm(Watchdog kind, DictationAttemptId id, async::Duration duration) {
  if (!current(id)) return;
  const std::uint64_t generation = ++watchdog_generation_;
  attempt_->watchdogs.arm(kind, generation, duration, runtime_.executor(), ports_.clock,
                          [poster = poster_, id](Watchdog fired, std::uint64_t fired_generation) {
                            (void)poster.step(id, Step{Step::WatchdogFired{fired, fired_generation}});
                          });
}

void SessionLoop::disarm_watchdog(Watchdog kind, DictationAttemptId id) {
  if (current(id)) attempt_->watchdogs.disarm(kind);
}

std::uint64_t SessionLoop::produced() const {
  if (!attempt_ || !attempt_->uplink) return 0;
  const auto snapshot = attempt_->uplink->snapshot();
  const std::uint64_t sum = snapshot.handed_over_bytes + snapshot.unsent_bytes;
  return sum < snapshot.handed_over_bytes ? UINT64_MAX : sum;
}

asio::awaitable<void> SessionLoop::watchdog(DictationAttemptId id, Watchdog kind, std::uint64_t generation) {
  if (!current(id) || !attempt_->watchdogs.expire(kind, generation)) co_return;
  if (kind == Watchdog::Tap) {
    // Held past the tap window: a dictation after all.
    confirm_hold(id);
    co_return;
  }
  const bool channel_open = attempt_->live && attempt_->live->is_live();
  if (channel_open && watchdogs::awaits_the_service(kind) && attempt_->late != kind) {
    // The service still holds the channel: its answer is late, not lost.
    // The bar says the words are still coming while it is waited for:
    // from the release on, the writing frame stays up until the service's
    // completion, after the text is in too (an acceptance late while the
    // key is held is said when the writing begins).
    attempt_->late = kind;
    arm(kind, id, timings_.late_answer);
    if (attempt_->stage != AttemptStage::listening) notify(SessionEvent::AnswerLate{id});
    co_return;
  }
  if (auto ending = watchdogs::timed_out(kind, channel_open)) {
    const Ending ending_1 = std::move(*ending);
    co_await end(ending_1, id);
    co_return;
  }
  watchdogs::AudioCheck check;
  if (kind == Watchdog::AudioStart) {
    const auto& uplink = attempt_->uplink;
    check = watchdogs::audio_start(uplink != nullptr, uplink && uplink->start_report().has_value(),
                                   uplink ? uplink->accepted_frames() : std::nullopt);
  } else if (kind == Watchdog::AudioFlow) {
    const auto& uplink = attempt_->uplink;
    const bool capture_ended =
        uplink && !std::holds_alternative<audio::capture::UnsentAudioState::Open>(uplink->snapshot().state.value);
    check = watchdogs::audio_flow(attempt_->key_held, capture_ended, produced(), attempt_->produced_seen);
  } else {
    co_return;
  }
  if (check.stall) {
    attempt_->stall = *check.stall;
    const Ending ending_2 = watchdogs::stalled();
    co_await end(ending_2, id);
    co_return;
  }
  if (check.rearm) {
    attempt_->produced_seen = produced();
    arm(Watchdog::AudioFlow, id, timings_.audio_flow);
  }
}

}  // namespace velunor::session
