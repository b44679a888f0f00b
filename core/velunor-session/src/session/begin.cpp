#include "loop.hpp"

#include <limits>
#include <variant>

#include "velunor/session/session/hold.hpp"
#include "velunor/session/target/admission.hpp"
#include "velunor/session/target/context_reading.hpp"

namespace velunor::session {

using client::error::ClientError;
using ports::SessionEvent;

namespace {

// The wall time of a key-down that happened `elapsed` before the wall reading.
std::int64_t key_down_wall(std::int64_t wall, async::Duration elapsed) {
  const auto millis = elapsed.seconds() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000)
                          ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(elapsed.seconds()) * 1000 + elapsed.subsec_nanos() / 1'000'000;
  if (wall < std::numeric_limits<std::int64_t>::min() + millis) return std::numeric_limits<std::int64_t>::min();
  return wall - millis;
}

wire::AgentCapabilities offered(bool clipboard) {
  return wire::AgentCapabilities::make(true, true, true, true, true, false, clipboard).value();
}

}  // namespace

asio::awaitable<void> SessionLoop::begin(const InboxEvent::HoldBegan& hold) {
  const DictationAttemptId id{++next_attempt_};
  const std::int64_t wall = ports_.wall_clock->epoch_milliseconds();
  const async::Duration now = ports_.clock->now();
  const std::int64_t key_down_epoch_ms = key_down_wall(wall, now.saturating_sub(hold.at));

  // A hold that may be a tap keeps what the last dictation left, since the
  // tap switches its template; any other hold replaces it.
  if (tap_candidate(hold.at, hold.intent)) {
    tap_candidate_.emplace(id, hold.at);
  } else {
    tap_candidate_.reset();
    drop_kept();
  }

  const auto admitted = co_await admit(hold, id);
  if (!admitted) co_return;
  std::optional<target::CapturedContext> context;
  if (hold.intent == HoldIntent::replaceSelection) {
    context = co_await replacement_context(hold, *admitted);
    if (!context) co_return;
  }
  open_attempt(hold, *admitted, key_down_epoch_ms);
  co_await start_disruptions();
  if (!(co_await start_capture(id, admitted->input))) co_return;
  progress(id, wire::ReliabilityStage::capture, false);
  if (hold.intent == HoldIntent::dictate) {
    context = co_await dictation_context(*admitted);
    if (!context) co_return;
  }
  if (!current(id)) co_return;
  attempt_->context = context;
  attempt_->snapshot = target::RevalidationSnapshot::of(*context);
  if (!(co_await watch_focus(*admitted))) co_return;
  announce(hold, *admitted, *context);
}

void SessionLoop::refuse_hold(const InboxEvent::HoldBegan& hold, DictationAttemptId id, DictationRefusal refusal,
                              std::optional<std::string> name, target::ReliabilityTargetCodes codes,
                              std::optional<reliability::PolicyRefusal> verdict) {
  refuse(id, hold.at, std::move(refusal), std::move(name), hold.intent, codes, verdict);
}

asio::awaitable<std::optional<AdmittedHold>> SessionLoop::admit(const InboxEvent::HoldBegan& hold,
                                                                DictationAttemptId id) {
  const auto permission = ports_.permission;
  auto waiting_1 = runtime_.run_blocking([permission] { return permission->status(); });
  const auto status = (co_await std::move(waiting_1)).value_or(audio::microphone::MicrophoneAuthorization::Restricted);
  if (status != audio::microphone::MicrophoneAuthorization::Authorized) {
    refuse_hold(hold, id, DictationRefusal{DictationRefusal::MicrophoneBlocked{status}});
    co_return std::nullopt;
  }

  const auto resolved = co_await route();
  if (!resolved) {
    refuse_hold(hold, id, DictationRefusal{DictationRefusal::NoInput{resolved.error()}});
    co_return std::nullopt;
  }
  const auto input = resolved->input.id;

  const auto admitted = co_await clear_target(hold, id);
  if (!admitted) co_return std::nullopt;
  const target::ClearedTarget cleared = *admitted;
  tap_cleared(id, cleared);
  const auto codes = target::ReliabilityTargetCodes::of(cleared.target());

  const auto port = ports_.target;
  const auto pending = target::PendingTarget::of(cleared.target());
  auto waiting_3 = runtime_.run_blocking([port, pending] { return port->application_name(pending); });
  auto named = co_await std::move(waiting_3);
  const std::optional<std::string> name = named ? std::move(*named) : std::nullopt;

  if (const auto verdict = hold::policy_refused(shared_->policy(), cleared.target().facts, hold.intent)) {
    refuse_hold(hold, id, DictationRefusal{hold::policy_refusal(name)}, name, codes, verdict);
    co_return std::nullopt;
  }

  // A practice writes only into the practice field, never into the preview.
  if (practising() && (hold.intent != HoldIntent::dictate || !cleared.target().identity.practice_field ||
                       cleared.target().identity.preview_field)) {
    refuse_hold(hold, id, DictationRefusal{DictationRefusal::OutsidePractice{}}, name, codes);
    co_return std::nullopt;
  }

  const auto grant = target::ContextPreferencePolicy::grant(cleared, evidence());
  if (!grant) {
    refuse_hold(hold, id, DictationRefusal{DictationRefusal::ApplicationOff{}}, name, codes);
    refresh_preferences();
    co_return std::nullopt;
  }
  co_return AdmittedHold{id, input, cleared, *grant, name, codes};
}

asio::awaitable<std::optional<target::ClearedTarget>> SessionLoop::clear_target(const InboxEvent::HoldBegan& hold,
                                                                                DictationAttemptId id) {
  const auto port = ports_.target;
  auto waiting_2 = runtime_.run_blocking([port] { return target::SecureTargetDetection(port).admit(); });
  auto admission = co_await std::move(waiting_2);
  // A capture that never answered counts as an unresponsive one.
  std::expected<target::ClearedTarget, target::TargetRefusal> admitted =
      admission ? std::move(*admission)
                : std::unexpected(target::TargetRefusal{
                      target::TargetRefusalCause::unknown(
                          target::UnknownSecureReason::capture_failed(target::TargetCaptureFailure::unresponsive)),
                      std::nullopt,
                      {},
                      std::nullopt});
  if (admitted) co_return std::move(*admitted);
  const target::TargetRefusal& refusal = admitted.error();
  std::optional<reliability::PolicyRefusal> verdict;
  const auto* reason = std::get_if<target::UnknownSecureReason>(&refusal.cause.value);
  if (reason != nullptr && reason->capture_failure() == target::TargetCaptureFailure::applicationPolicy &&
      shared_->policy() != nullptr) {
    verdict = shared_->policy()->is_available() ? reliability::PolicyRefusal::denied
                                                : reliability::PolicyRefusal::unavailable;
  }
  refuse_hold(hold, id, DictationRefusal{refusal}, refusal.application_name, refusal.reliability_target, verdict);
  co_return std::nullopt;
}

asio::awaitable<target::CapturedContext> SessionLoop::read_context(const AdmittedHold& admitted,
                                                                   wire::RequestedOperation wanted) {
  const auto port = ports_.target;
  auto waiting_4 = runtime_.run_blocking([port, cleared = admitted.cleared, wanted, grant = admitted.grant] {
    return target::capture_context(*port, cleared, wanted, grant);
  });
  auto captured = co_await std::move(waiting_4);
  if (captured) co_return std::move(*captured);
  co_return target::CapturedContext::unanchored(admitted.cleared.target().id, wanted,
                                                target::ContextGap::Kind::textUnreadable);
}

asio::awaitable<std::optional<target::CapturedContext>> SessionLoop::replacement_context(
    const InboxEvent::HoldBegan& hold, const AdmittedHold& admitted) {
  if (!admitted.cleared.target().facts.operations.replace_selection) {
    refuse_hold(hold, admitted.id, DictationRefusal{ReplacementRefusal::Unsupported}, admitted.application_name,
                admitted.codes);
    co_return std::nullopt;
  }
  auto context = co_await read_context(admitted, wire::RequestedOperation::replaceSelection);
  if (auto refusal = hold::refusal_replacing(context, admitted.application_name)) {
    refuse_hold(hold, admitted.id, std::move(*refusal), admitted.application_name, admitted.codes);
    co_return std::nullopt;
  }
  co_return context;
}

void SessionLoop::open_attempt(const InboxEvent::HoldBegan& hold, const AdmittedHold& admitted,
                               std::int64_t key_down_epoch_ms) {
  Attempt attempt;
  attempt.id = admitted.id;
  attempt.intent = hold.intent;
  attempt.key_down_epoch_ms = key_down_epoch_ms;
  attempt.created_at = ports_.clock->now();
  attempt.replacing = hold.intent == HoldIntent::replaceSelection;
  attempt.key_presses = hold.key_presses;
  attempt.cleared = admitted.cleared;
  attempt.grant = admitted.grant;
  attempt.application_name = admitted.application_name;
  attempt.target_codes = admitted.codes;
  attempt.marks.mark(LatencyMark::keyDown, hold.at);
  attempt_.emplace(std::move(attempt));
  const bool may_tap = tap_candidate_ && tap_candidate_->first == admitted.id;
  if (may_tap) arm(Watchdog::Tap, admitted.id, watchdogs::tap_window(hold.at, ports_.clock->now()));
}

asio::awaitable<bool> SessionLoop::start_capture(DictationAttemptId id, audio::microphone::MicrophoneInputId input) {
  auto uplink = std::make_shared<audio::uplink::AudioUplink>(audio::uplink::AudioUplink::create(
      ports_.capture, limits_, runtime_, std::make_shared<AttemptUplink>(id, poster_, ports_.clock)));
  if (ports_.uplink_watch) ports_.uplink_watch->made(uplink);
  const auto capture_start = ports_.clock->now();
  if (current(id)) {
    attempt_->uplink = uplink;
    attempt_->marks.mark(LatencyMark::captureStart, capture_start);
  }
  auto [level_sender, level_receiver] =
      async::watch::channel<std::optional<audio::level::MicrophoneMeterEvent>>(std::nullopt);
  std::shared_ptr<audio::level::LevelSender> level =
      std::make_shared<WatchChannel<std::optional<audio::level::MicrophoneMeterEvent>>>(std::move(level_sender));
  level_watch_.emplace(id, std::move(level_receiver));

  auto waiting_5 = runtime_.run_blocking([uplink, input, level] { return uplink->start(input, level); });
  auto started_capture = co_await std::move(waiting_5);
  level.reset();
  if (started_capture && *started_capture) co_return true;
  DictationMicrophoneFailure failure{DictationMicrophoneFailure::UnsupportedFormat{}};
  if (started_capture) {
    failure = hold::microphone_failure(started_capture->error());
    if (std::holds_alternative<audio::capture::AudioCaptureFailure::Overflow>(started_capture->error().value) &&
        current(id)) {
      attempt_->stall = StallCause::overflow;
    }
  }
  const Ending ending_1{DictationTerminal{DictationFailure{failure}}, LiveDisposal::Abort,
                        audio::uplink::UplinkCancel::User};
  co_await end(ending_1, id);
  co_return false;
}

asio::awaitable<std::optional<target::CapturedContext>> SessionLoop::dictation_context(const AdmittedHold& admitted) {
  auto captured = co_await read_context(admitted, wire::RequestedOperation::insert);
  if (auto refusal = hold::secure_recheck_refusal(captured, admitted.application_name)) {
    const Ending ending_2{DictationTerminal{DictationRefusal{std::move(*refusal)}}, LiveDisposal::Abort,
                          audio::uplink::UplinkCancel::User};
    co_await end(ending_2, admitted.id);
    co_return std::nullopt;
  }

  // An insert that met a selection replaces it, when the field allows it.
  const auto* gap = captured.anchor.gap();
  const auto& operations = admitted.cleared.target().facts.operations;
  if (gap != nullptr && gap->kind() == target::ContextGap::Kind::selectionNotCaret && !practising() &&
      operations.replace_selection && operations.read_selection &&
      !hold::policy_refused(shared_->policy(), admitted.cleared.target().facts, HoldIntent::replaceSelection)) {
    auto context = co_await over_selection(admitted, captured);
    co_return context;
  }
  co_return captured;
}

asio::awaitable<std::optional<target::CapturedContext>> SessionLoop::over_selection(
    const AdmittedHold& admitted, const target::CapturedContext& earlier) {
  const auto port = ports_.target;
  auto waiting_6 = runtime_.run_blocking([port, cleared = admitted.cleared, earlier, grant = admitted.grant] {
    return target::capture_replacement_over(*port, cleared, earlier, grant);
  });
  auto over = co_await std::move(waiting_6);
  const auto replacement = over ? std::move(*over)
                                : target::CapturedContext::unanchored(admitted.cleared.target().id,
                                                                      wire::RequestedOperation::replaceSelection,
                                                                      target::ContextGap::Kind::textUnreadable);
  auto refusal = hold::refusal_replacing(replacement, admitted.application_name);
  const bool no_selection = refusal && *refusal == DictationRefusal{ReplacementRefusal::NoSelection};
  if (refusal && !no_selection) {
    const Ending ending_3{DictationTerminal{std::move(*refusal)}, LiveDisposal::Abort,
                          audio::uplink::UplinkCancel::User};
    co_await end(ending_3, admitted.id);
    co_return std::nullopt;
  }
  if (!refusal && current(admitted.id)) {
    attempt_->replacing = true;
    co_return replacement;
  }
  co_return earlier;
}

asio::awaitable<bool> SessionLoop::watch_focus(const AdmittedHold& admitted) {
  const auto id = admitted.id;
  auto changes = target::FocusChanges::make(
      [poster = poster_, id](target::FocusChange change) { (void)poster.step(id, Step{Step::FocusChanged{change}}); });
  const auto port = ports_.target;
  const auto watched = admitted.cleared.target();
  auto waiting_7 =
      runtime_.run_blocking([changes, port, watched] { target::FocusChanges::watch(changes, *port, watched); });
  (void)co_await std::move(waiting_7);
  if (!current(id)) {
    changes->stop();
    co_return false;
  }
  attempt_->focus = changes;
  co_return true;
}

void SessionLoop::announce(const InboxEvent::HoldBegan& hold, const AdmittedHold& admitted,
                           const target::CapturedContext& context) {
  const auto id = admitted.id;
  attempt_->announce_hold = tap_candidate_ && tap_candidate_->first == id;
  const auto operation = hold.intent == HoldIntent::replaceSelection ? wire::RequestedOperation::replaceSelection
                                                                     : wire::RequestedOperation::insert;
  ports::DictationStart start;
  start.operation = attempt_->replacing ? wire::RequestedOperation::replaceSelection : operation;
  if (hold.intent == HoldIntent::replaceSelection) start.replacing_words = context.selection_words;
  start.application_name = admitted.application_name;
  start.may_tap = attempt_->announce_hold;
  notify(SessionEvent::Started{id, start});
  publish(DictationPhase{DictationPhase::Listening{id, std::nullopt}});
  arm(Watchdog::Opening, id, timings_.opening);
  arm(Watchdog::AudioStart, id, timings_.audio_start);
  spawn_uplink_end(id);
  if (admitted.grant.needs_refresh) refresh_preferences();
  spawn_open(id);
}

asio::awaitable<void> SessionLoop::release(async::Duration at, bool lost) {
  const auto id = attempt_->id;
  if (lost) attempt_->key_lost = true;
  if (tap_candidate_ && tap_candidate_->first == id) {
    // A key whose release was never seen may have been held for long: what
    // it heard is kept rather than taken for a template switch.
    if (!lost && watchdogs::is_tap(tap_candidate_->second, at)) {
      // A short press switches the last dictation's template instead.
      tap_candidate_.reset();
      attempt_->quiet_end = true;
      const Ending tap{DictationTerminal{DictationCancel::HoldCancelled}, LiveDisposal::Cancel,
                       audio::uplink::UplinkCancel::HoldCancelled};
      co_await end(tap, id);
      switch_template(std::nullopt);
      if (const auto asked = std::exchange(deferred_ask_, std::nullopt)) learning_asked(*asked);
      co_return;
    }
    confirm_hold(id);
  }
  const auto now = ports_.clock->now();
  if (current(id)) {
    attempt_->marks.mark(LatencyMark::keyUp, at);
    attempt_->key_held = false;
    attempt_->hold_duration = now.saturating_sub(attempt_->created_at);
    attempt_->marks.mark(LatencyMark::captureFinishRequested, ports_.clock->now());
  }
  if (current(id) && attempt_->uplink) {
    const auto uplink = attempt_->uplink;
    auto waiting_8 = runtime_.run_blocking([uplink] { uplink->finish(); });
    (void)co_await std::move(waiting_8);
  }
  writing(id);
}

void SessionLoop::refuse(DictationAttemptId id, async::Duration key_down, DictationRefusal refusal,
                         std::optional<std::string> application_name, HoldIntent intent,
                         target::ReliabilityTargetCodes codes, std::optional<reliability::PolicyRefusal> verdict) {
  confirm_hold(id);
  if (const auto link = practice_link()) link->ended(DictationTerminal{refusal}, practice::PracticeSummary{});
  const auto operation = intent == HoldIntent::replaceSelection ? wire::RequestedOperation::replaceSelection
                                                                : wire::RequestedOperation::insert;
  ports::DictationSummary summary;
  summary.application_name = std::move(application_name);
  summary.operation = operation;
  notify(SessionEvent::Summary{id, summary});
  const DictationTerminal terminal{refusal};
  publish(DictationPhase{DictationPhase::Refused{id, std::move(refusal)}});

  DictationLatency latency;
  latency.mark(LatencyMark::keyDown, key_down);
  // Never before key-down, whatever the clock read since.
  latency.mark(LatencyMark::terminal, std::max(ports_.clock->now(), key_down));
  auto record = reliability::DictationAttemptEnd::make(id, std::nullopt, std::nullopt,
                                                       intent == HoldIntent::replaceSelection
                                                           ? wire::ReliabilityOperation::replaceSelection
                                                           : wire::ReliabilityOperation::insert,
                                                       terminal, false);
  record.target_codes = codes;
  record.policy_refusal = verdict;
  notify(SessionEvent::AttemptEnd{record.with_latency(latency)});
  publish(DictationPhase{DictationPhase::Idle{started_}});
}

void SessionLoop::spawn_open(DictationAttemptId id) {
  auto task = [](SessionPorts ports, Poster poster, async::RuntimeHandle runtime, async::Duration budget,
                 DictationAttemptId attempt) -> asio::awaitable<void> {
    const auto prefs = ports.prefs;
    auto asking = runtime.run_blocking([prefs] { return prefs->clipboard_fallback_consent(); });
    const bool consent = (co_await std::move(asking)).value_or(false);
    auto opened = co_await ports.opening->open(offered(consent), budget);
    (void)poster.step(attempt, Step{Step::Opened{std::move(opened)}});
  };
  attempt_->connect_task.emplace(runtime_.spawn(task(ports_, poster_, runtime_, timings_.open_budget, id)));
}

void SessionLoop::spawn_reader(DictationAttemptId id, std::shared_ptr<ports::LiveSession> live) {
  auto task = [](std::shared_ptr<ports::LiveSession> session, Poster poster,
                 DictationAttemptId attempt) -> asio::awaitable<void> {
    auto events = session->take_events();
    if (!events) {
      (void)poster.step(attempt, Step{Step::EventsEnded{}});
      co_return;
    }
    for (;;) {
      auto item = co_await events->next();
      if (!item) {
        (void)poster.step(attempt, Step{Step::EventsEnded{}});
        co_return;
      }
      if (!*item) {
        (void)poster.step(attempt, Step{Step::EventsFailed{item->error()}});
        co_return;
      }
      if (!poster.step(attempt, Step{Step::Event{(*item)->payload()}})) co_return;
    }
  };
  attempt_->reader_task.emplace(runtime_.spawn(task(std::move(live), poster_, id)));
}

void SessionLoop::spawn_uplink_end(DictationAttemptId id) {
  auto task = [](std::shared_ptr<audio::uplink::AudioUplink> uplink, Poster poster,
                 DictationAttemptId attempt) -> asio::awaitable<void> {
    auto changes = uplink->end_changes();
    uplink.reset();
    for (;;) {
      if (auto end = changes.borrow_and_update()) {
        (void)poster.step(attempt, Step{Step::UplinkEnded{*end}});
        co_return;
      }
      if (!(co_await changes.changed())) co_return;
    }
  };
  attempt_->uplink_end_task.emplace(runtime_.spawn(task(attempt_->uplink, poster_, id)));
}

}  // namespace velunor::session
