#include "loop.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/session/connect.hpp"
#include "velunor/session/session/hold.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/target/line_breaks.hpp"
#include "velunor/session/target/opening.hpp"

namespace velunor::session {

using client::error::ClientError;
using ports::SessionEvent;

namespace {

Ending ended(DictationFailure failure, LiveDisposal live, audio::uplink::UplinkCancel uplink) {
  return Ending{DictationTerminal{std::move(failure)}, live, uplink};
}

}  // namespace

asio::awaitable<void> SessionLoop::step(DictationAttemptId id, Step& input) {
  if (!current(id)) {
    // A session opened for an attempt that is gone must not stay open.
    if (auto* opened_step = std::get_if<Step::Opened>(&input.value); opened_step && opened_step->live) {
      auto cancel = [](std::shared_ptr<ports::LiveSession> live) -> asio::awaitable<void> { co_await live->cancel(); };
      (void)runtime_.spawn(cancel(std::move(*opened_step->live)));
    }
    co_return;
  }
  co_await std::visit(
      protocol::Cases{
          [&](Step::Opened& result) -> asio::awaitable<void> {
            attempt_->connect_task.reset();
            if (result.live) {
              co_await opened(id, *result.live);
              co_return;
            }
            report(result.live.error(), true, id, false);
            const auto next = steps::opening_failed(result.live.error());
            if (const auto* check = std::get_if<steps::AccountCheck>(&next)) {
              read_account(id, check->status);
              co_return;
            }
            const Ending ending_1 = std::get<Ending>(next);
            co_await end(ending_1, id);
          },
          [&](Step::AccountRead& read) -> asio::awaitable<void> {
            if (read.error) report(*read.error, true, id, true);
            const Ending ending_2 = steps::account_read(read.status, read.error);
            co_await end(ending_2, id);
          },
          [&](Step::Started& result) -> asio::awaitable<void> { co_await started(id, result.session_id); },
          [&](Step::Event& server) -> asio::awaitable<void> { co_await event(id, server.payload); },
          [&](Step::EventsFailed& failed) -> asio::awaitable<void> { co_await events_failed(id, failed.error); },
          [&](Step::EventsEnded&) -> asio::awaitable<void> {
            {
              const Ending ending_3 = steps::events_ended();
              co_await end(ending_3, id);
            }
          },
          [&](Step::UplinkStarted& report_step) -> asio::awaitable<void> {
            const auto start = attempt_->marks.at(LatencyMark::captureStart);
            if (start) {
              const auto latency = report_step.report.latency;
              attempt_->marks.mark(LatencyMark::firstBuffer,
                                   start->saturating_add(async::Duration::of(latency.seconds, latency.nanoseconds)));
            }
            co_return;
          },
          [&](Step::CaptureFinished& finished) -> asio::awaitable<void> {
            const auto requested = attempt_->marks.at(LatencyMark::captureFinishRequested);
            if (requested && finished.summary.finish_latency) {
              const auto latency = *finished.summary.finish_latency;
              attempt_->marks.mark(LatencyMark::captureFinished, requested->saturating_add(async::Duration::of(
                                                                     latency.seconds, latency.nanoseconds)));
            }
            co_return;
          },
          [&](Step::AudioEnded& audio_ended) -> asio::awaitable<void> {
            attempt_->marks.mark(LatencyMark::audioEnded, audio_ended.at);
            co_return;
          },
          [&](Step::UplinkEnded& uplink) -> asio::awaitable<void> { co_await uplink_ended(id, uplink.end); },
          [&](Step::WatchdogFired& fired) -> asio::awaitable<void> {
            co_await watchdog(id, fired.kind, fired.generation);
          },
          [&](Step::FocusChanged& changed) -> asio::awaitable<void> {
            auto& changes = attempt_->focus_changes;
            const bool repeated_text = changed.change == target::FocusChange::textChanged &&
                                       std::ranges::find(changes, target::FocusChange::textChanged) != changes.end();
            if (!repeated_text) changes.push_back(changed.change);
            co_return;
          },
      },
      input.value);
}

asio::awaitable<void> SessionLoop::policy_check(DictationAttemptId id) {
  if (!current(id) || !attempt_->cleared) co_return;
  if (const auto verdict =
          hold::policy_refused(shared_->policy(), attempt_->cleared->target().facts, attempt_->intent)) {
    attempt_->policy_verdict = verdict;
    const Ending ending_4{DictationTerminal{DictationRefusal{hold::policy_refusal(attempt_->application_name)}},
                          LiveDisposal::Abort, audio::uplink::UplinkCancel::User};
    co_await end(ending_4, id);
  }
}

asio::awaitable<void> SessionLoop::opened(DictationAttemptId id, const std::shared_ptr<ports::LiveSession>& live) {
  Attempt& a = *attempt_;
  if (!a.cleared || !a.grant || !a.context) {
    auto cancel = [](std::shared_ptr<ports::LiveSession> session) -> asio::awaitable<void> {
      co_await session->cancel();
    };
    (void)runtime_.spawn(cancel(live));
    co_return;
  }
  a.live = live;
  progress(id, wire::ReliabilityStage::connection, false);
  co_await policy_check(id);
  if (!current(id)) co_return;

  const auto release = target::ContextPreferencePolicy::release(*attempt_->grant, evidence());
  if (!release) {
    const Ending ending_5{DictationTerminal{DictationRefusal{DictationRefusal::ApplicationOff{}}}, LiveDisposal::Cancel,
                          audio::uplink::UplinkCancel::User};
    co_await end(ending_5, id);
    co_return;
  }

  const auto policy = shared_->policy_access();
  const auto& facts = attempt_->cleared->target().facts;
  if (policy) {
    const std::uint64_t epoch = policy->epoch();
    std::optional<std::u16string> key;
    if (auto built = facts.policy_key()) key = protocol::text::utf16_from_utf8(*built);
    auto operations = facts.policy_requirements(attempt_->intent == HoldIntent::replaceSelection);
    live->bind_application_policy(std::make_shared<const std::function<bool()>>(
        [policy, epoch, key = std::move(key), operations = std::move(operations)] {
          return key && policy->epoch() == epoch && policy->allows(*key, operations);
        }));
  }
  co_await policy_check(id);
  if (!current(id)) co_return;

  const auto accepted = live->accepted_capabilities();
  const bool clipboard = accepted && accepted->clipboard();
  const Attempt& now_attempt = *attempt_;
  auto field = target::field_state(*now_attempt.context, release->include_text);
  if (field == wire::FieldState::unknown && connect::continues(*shared_, *now_attempt.cleared)) {
    field = wire::FieldState::hasText;
  }
  const target::PolicyCheck check = [policy](std::string_view key,
                                             std::span<const wire::ApplicationPolicyOperation> operations) {
    return policy == nullptr || policy->allows(protocol::text::utf16_from_utf8(key), operations);
  };
  const std::optional<wire::TemplateDraft> preview =
      connect::template_preview(*shared_, *now_attempt.cleared, practising());
  const target::OpeningInputs inputs{
      now_attempt.replacing ? wire::RequestedOperation::replaceSelection : wire::RequestedOperation::insert,
      *now_attempt.context,
      *release,
      clipboard,
      check,
      field,
      preview};
  auto event_built = target::opening(*now_attempt.cleared, inputs);
  if (!event_built) {
    const Ending ending_6 =
        ended({DictationFailure::Internal{}}, LiveDisposal::Abort, audio::uplink::UplinkCancel::Disconnected);
    co_await end(ending_6, id);
    co_return;
  }
  disarm_watchdog(Watchdog::Opening, id);
  arm(Watchdog::Acceptance, id, timings_.acceptance);

  auto start = [](std::shared_ptr<ports::LiveSession> session, target::OpeningEvent opening, Poster poster,
                  DictationAttemptId attempt) -> asio::awaitable<void> {
    if (opening.legacy() != nullptr) {
      auto result = co_await session->start(*opening.legacy());
      (void)poster.step(attempt, Step{Step::Started{std::move(result)}});
    } else {
      auto result = co_await session->start_selected(*opening.selected());
      (void)poster.step(attempt, Step{Step::Started{std::move(result)}});
    }
  };
  attempt_->connect_task.emplace(runtime_.spawn(start(live, std::move(*event_built), poster_, id)));
}

asio::awaitable<void> SessionLoop::started(DictationAttemptId id,
                                           const std::expected<wire::SessionId, ClientError>& session_id) {
  attempt_->connect_task.reset();
  if (!session_id) {
    report(session_id.error(), true, id, false);
    if (current(id)) {
      const Ending ending_7 = steps::start_failed(session_id.error());
      co_await end(ending_7, id);
    }
    co_return;
  }
  if (!attempt_->live) co_return;
  const auto live = attempt_->live;
  attempt_->session_id = *session_id;
  notify(SessionEvent::SessionStarted{*session_id});
  const auto accepted = live->accepted_capabilities();
  const bool clipboard = accepted && accepted->clipboard();
  spawn_reader(id, live);
  const std::weak_ptr<SessionShared> weak_shared = shared_;
  auto made = execution::ActionLease::make(
      clipboard,
      [weak_shared](const target::ClearedTarget& target) -> std::optional<target::ContextGrant> {
        const auto shared = weak_shared.lock();
        if (!shared) return std::nullopt;
        return connect::retarget_grant(*shared, target);
      },
      attempt_->key_presses,
      [weak_live = std::weak_ptr<ports::LiveSession>(live)] {
        const auto session = weak_live.lock();
        return session && session->is_live();
      });
  attempt_->lease = std::make_shared<execution::ActionLease>(
      execution::ActionLease::continuing(std::move(made), [weak_shared](const target::ClearedTarget& target) {
        const auto shared = weak_shared.lock();
        return shared && connect::continues(*shared, target);
      }));
  attempt_->context.reset();
}

asio::awaitable<void> SessionLoop::event(DictationAttemptId id, const wire::ServerPayload& payload) {
  Attempt& a = *attempt_;
  const auto now = ports_.clock->now();
  co_await std::visit(protocol::Cases{
                          [&](const wire::SessionAccepted&) -> asio::awaitable<void> {
                            a.marks.mark(LatencyMark::accepted, now);
                            a.accepted = true;
                            progress(id, wire::ReliabilityStage::transcription, true);
                            disarm_watchdog(Watchdog::Acceptance, id);
                            if (a.uplink && a.live) a.uplink->open(std::make_shared<LiveUplinkTransport>(a.live));
                            if (!a.key_held) arm(Watchdog::Result, id, timings_.result);
                            co_return;
                          },
                          [&](const wire::TranscriptPartial& partial) -> asio::awaitable<void> {
                            a.marks.mark(LatencyMark::firstPartial, now);
                            a.marks.mark(LatencyMark::firstText, now);
                            a.partial = partial.text().value().units;
                            if (a.stage == AttemptStage::listening)
                              publish(DictationPhase{DictationPhase::Listening{id, a.partial}});
                            answering(id);
                            co_return;
                          },
                          [&](const wire::TranscriptFinal& final_text) -> asio::awaitable<void> {
                            a.marks.mark(LatencyMark::firstText, now);
                            a.marks.mark(LatencyMark::final, now);
                            a.final_text = final_text.text().value().units;
                            progress(id, wire::ReliabilityStage::transformation, true);
                            if (current(id) && attempt_->stage == AttemptStage::writing) {
                              publish(DictationPhase{DictationPhase::Writing{id, attempt_->final_text}});
                            }
                            answering(id);
                            co_return;
                          },
                          [&](const wire::ActionPlanned& plan) -> asio::awaitable<void> { co_await planned(id, plan); },
                          [&](const wire::ActionRejected& rejected) -> asio::awaitable<void> {
                            a.reveal_session = true;
                            a.rejection = rejected.reason();
                            disarm_watchdog(Watchdog::Result, id);
                            a.stage = AttemptStage::executed;
                            arm(Watchdog::Completion, id, timings_.completion);
                            co_return;
                          },
                          [&](const wire::SessionCompleted& completed) -> asio::awaitable<void> {
                            a.reveal_session = true;
                            const Ending ending_8 = steps::session_completed(completed.outcome());
                            co_await end(ending_8, id);
                          },
                          [&](const wire::SessionError&) -> asio::awaitable<void> {
                            {
                              const Ending ending_9 = steps::server_error();
                              co_await end(ending_9, id);
                            }
                          },
                      },
                      payload.value());
}

void SessionLoop::answering(DictationAttemptId id) {
  // The wait for the result bounds the service's silence, not its work: a
  // service still sending what it hears of a long or slow dictation is
  // given the whole wait again.
  if (current(id) && attempt_->watchdogs.is_armed(Watchdog::Result)) {
    arm(Watchdog::Result, id, attempt_->late == Watchdog::Result ? timings_.late_answer : timings_.result);
  }
}

asio::awaitable<void> SessionLoop::planned(DictationAttemptId id, const wire::ActionPlanned& plan) {
  attempt_->reveal_session = true;
  disarm_watchdog(Watchdog::Result, id);
  if (!attempt_->cleared || !attempt_->snapshot || !attempt_->lease) {
    const Ending ending_10 =
        ended({DictationFailure::Internal{}}, LiveDisposal::Abort, audio::uplink::UplinkCancel::SessionEnded);
    co_await end(ending_10, id);
    co_return;
  }
  const auto action = target::line_breaks::for_field(plan.action(), attempt_->cleared->target().facts.keyboard);
  const auto now = ports_.clock->now();
  const bool insert = std::holds_alternative<wire::InsertText>(action.value());
  if (insert && plan.template_outcome()) {
    attempt_->lease->hold_template(plan.template_outcome(), attempt_->cleared->target().facts.bundle_id);
  } else {
    attempt_->lease->hold_template(std::nullopt, attempt_->cleared->target().facts.bundle_id);
  }
  Attempt& a = *attempt_;
  a.marks.mark(LatencyMark::actionReceived, now);
  a.action = action;
  a.template_outcome = plan.template_outcome();
  a.template_note = insert ? plan.template_note() : std::nullopt;
  progress(id, wire::ReliabilityStage::execution, false);
  if (const auto* replace = std::get_if<wire::ReplaceSelection>(&action.value())) {
    a.stage = AttemptStage::previewing;
    publish(DictationPhase{DictationPhase::Previewing{id, replace->text().value().units}});
    auto [signal, receiver] = async::oneshot::channel<std::monostate>();
    auto preview = [](std::shared_ptr<async::ClientClock> clock, async::Duration duration, async::Duration planned_at,
                      async::oneshot::Sender<std::monostate> done) -> asio::awaitable<void> {
      const auto elapsed = clock->now().saturating_sub(planned_at);
      co_await clock->sleep(duration.saturating_sub(elapsed));
      (void)done.send(std::monostate{});
    };
    a.preview_task.emplace(runtime_.spawn(preview(ports_.clock, timings_.preview, now, std::move(signal))));
    a.preview_signal.emplace(std::move(receiver));
  } else {
    if (insert) {
      const auto count =
          target::WordCount::full_count(std::get<wire::InsertText>(action.value()).text().value().text());
      a.words = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
    }
    a.stage = AttemptStage::executing;
    publish(DictationPhase{DictationPhase::Executing{id}});
  }
  execute(id);
}

asio::awaitable<void> SessionLoop::events_failed(DictationAttemptId id, const ClientError& error) {
  report(error, true, id, false);
  if (!current(id)) co_return;
  if (const auto* session = error.as<ClientError::Session>()) {
    attempt_->reveal_session = true;
    attempt_->session_failure = session->failure;
    // Not permitted for this application: the preferences may have changed.
    if (std::holds_alternative<DictationFailure::NotPermitted>(events::mapped(session->failure).value)) {
      refresh_preferences();
    }
  }
  const bool claimed = attempt_->lease && attempt_->lease->claimed();
  const Ending ending_11 = steps::events_failed(error, claimed);
  co_await end(ending_11, id);
}

asio::awaitable<void> SessionLoop::uplink_ended(DictationAttemptId id,
                                                const audio::uplink::AudioUplinkEnd& uplink_end) {
  const auto outcome = steps::uplink_ended(uplink_end, attempt_->key_held);
  if (outcome.writing) {
    attempt_->key_held = false;
    attempt_->hold_duration = ports_.clock->now().saturating_sub(attempt_->created_at);
    writing(id);
    co_return;
  }
  if (outcome.overflowed) attempt_->stall = StallCause::overflow;
  if (outcome.ending) {
    const Ending ending_12 = *outcome.ending;
    co_await end(ending_12, id);
  }
}

}  // namespace velunor::session
