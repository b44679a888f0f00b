#include "loop.hpp"

#include <variant>

#include "velunor/async/race.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/audio/microphone/route.hpp"
#include "velunor/session/session/hold.hpp"
#include "velunor/session/session/recovery.hpp"

namespace velunor::session {

using ports::SessionEvent;

namespace {

// What woke the loop other than the inbox: the level meter or the input list,
// and whether its sender has gone.
struct WatchWake {
  bool level = false;
  bool closed = false;
};

}  // namespace

bool Poster::post(Command command) const {
  auto sender = sender_.upgrade();
  if (!sender) return false;
  return sender->send(std::move(command)).has_value();
}

SessionLoop::SessionLoop(SessionPorts ports, SessionTimings timings,
                         protocol::generated::constants::ProtocolLimits limits, std::shared_ptr<SessionShared> shared,
                         async::RuntimeHandle runtime, Poster poster, async::mpsc::Receiver<Command> inbox)
    : ports_(std::move(ports)),
      timings_(timings),
      limits_(limits),
      shared_(std::move(shared)),
      runtime_(std::move(runtime)),
      poster_(std::move(poster)),
      inbox_(std::move(inbox)) {}

asio::awaitable<void> SessionLoop::run(std::unique_ptr<SessionLoop> loop) {
  for (;;) {
    const bool more = co_await loop->turn();
    if (!more) break;
  }
  co_return;
}

asio::awaitable<bool> SessionLoop::turn() {
  std::variant<std::optional<Command>, WatchWake> woken;
  if (!level_watch_ && !inputs_watch_) {
    woken = co_await inbox_.receive();
  } else {
    auto watches = [this]() -> asio::awaitable<WatchWake> {
      if (level_watch_ && inputs_watch_) {
        auto first = co_await async::race(level_watch_->second.changed(), inputs_watch_->changed());
        if (first.index() == 0) co_return WatchWake{true, !std::get<0>(first).has_value()};
        co_return WatchWake{false, !std::get<1>(first).has_value()};
      }
      if (level_watch_) co_return WatchWake{true, !(co_await level_watch_->second.changed()).has_value()};
      co_return WatchWake{false, !(co_await inputs_watch_->changed()).has_value()};
    };
    auto first = co_await async::race(inbox_.receive(), watches());
    if (first.index() == 0) {
      woken = std::move(std::get<0>(first));
    } else {
      woken = std::get<1>(first);
    }
  }

  if (auto* command = std::get_if<std::optional<Command>>(&woken)) {
    if (!*command) {
      co_await shutdown();
      sync();
      co_return false;
    }
    Command& taken = **command;
    co_await dispatch(taken);
  } else {
    const auto wake = std::get<WatchWake>(woken);
    if (wake.level) {
      if (wake.closed) {
        level_watch_.reset();
      } else {
        level(level_watch_->second.borrow_and_update());
      }
    } else if (wake.closed) {
      inputs_watch_.reset();
    } else {
      co_await prepare_input();
    }
  }
  sync();
  co_return true;
}

asio::awaitable<void> SessionLoop::out_of_time(Command::OutOfTime& out) {
  const InboxEvent out_of_time{InboxEvent::OutOfTime{}};
  co_await handle_inbox(out_of_time);
  if (out.done) {
    try {
      out.done->set_value();
    } catch (const std::future_error&) {
      // Signalled before: nothing more to tell.
    }
  }
}

asio::awaitable<void> SessionLoop::shut_down(Command::Shutdown& command) {
  co_await shutdown();
  sync();
  if (command.reply) (void)command.reply->send(std::monostate{});
}

void SessionLoop::mark_mutation() {
  const auto now = ports_.clock->now();
  if (attempt_ && attempt_->stage == AttemptStage::executing && !attempt_->first_mutation) {
    attempt_->first_mutation = now;
    attempt_->marks.mark(LatencyMark::mutationWritten, now);
  }
}

asio::awaitable<void> SessionLoop::dispatch(Command& command) {
  co_await std::visit(
      protocol::Cases{
          [&](Command::Inbox& inbox) -> asio::awaitable<void> { co_await handle_inbox(inbox.event); },
          [&](Command::OutOfTime& out) -> asio::awaitable<void> { co_await out_of_time(out); },
          [&](Command::Shutdown& shutdown_command) -> asio::awaitable<void> { co_await shut_down(shutdown_command); },
          [&](Command::MarkMutation&) -> asio::awaitable<void> {
            mark_mutation();
            co_return;
          },
          [&](Command::MicrophoneChoiceChanged&) -> asio::awaitable<void> { co_await prepare_input(); },
          [&](Command::DismissRecovery&) -> asio::awaitable<void> {
            drop_recovery();
            co_return;
          },
          [&](Command::RecoveryCopied&) -> asio::awaitable<void> {
            notify(SessionEvent::Recovery{false});
            co_return;
          },
          [&](Command::ApplicationPolicyChanged&) -> asio::awaitable<void> { co_await policy_changed(); },
          [&](Command::Disrupted& disruption) -> asio::awaitable<void> { co_await disrupted(disruption.disruption); },
          [&](Command::PreferencesChanged&) -> asio::awaitable<void> {
            reload_evidence();
            co_return;
          },
          [&](Command::EvidenceRead& read) -> asio::awaitable<void> {
            evidence_read(std::move(read));
            co_return;
          },
          [&](Command::AttemptStep& input) -> asio::awaitable<void> { co_await step(input.attempt, input.step); },
          [&](Command::ExecutorReady& ready) -> asio::awaitable<void> {
            executor_ready(std::move(ready));
            co_return;
          },
          [&](Command::Executed& done) -> asio::awaitable<void> { co_await executed(done); },
          [&](Command::ResultSent& sent) -> asio::awaitable<void> {
            result_sent(sent.attempt, sent.result);
            co_return;
          },
          [&](Command::ExecutionDone& done) -> asio::awaitable<void> {
            execution_done(done.generation);
            co_return;
          },
          [&](Command::SwitchTemplate& request) -> asio::awaitable<void> {
            switch_template(std::move(request.reply));
            co_return;
          },
          [&](Command::UseHeardInstead& request) -> asio::awaitable<void> {
            use_heard_instead(std::move(request.reply));
            co_return;
          },
          [&](Command::Switched& done) -> asio::awaitable<void> {
            switched(std::move(done));
            co_return;
          },
          [&](Command::LearningAsked& asked) -> asio::awaitable<void> {
            learning_asked(asked.hold_number);
            co_return;
          },
          [&](Command::AnswerLearning& answered) -> asio::awaitable<void> {
            answer_learning(answered.yes);
            co_return;
          },
          [&](Command::PracticeStarted& practice) -> asio::awaitable<void> {
            practice_ = practice.link;
            co_return;
          },
          [&](Command::PracticeStopped& practice) -> asio::awaitable<void> {
            co_await practice_stopped(practice.link);
          },
      },
      command.value);
}

asio::awaitable<void> SessionLoop::handle_inbox(const InboxEvent& event) {
  if (const auto* began = std::get_if<InboxEvent::HoldBegan>(&event.value)) {
    if (switching_ || attempt_ || execution_) {
      ignoring_hold_ = true;
    } else if (started_) {
      co_await begin(*began);
    }
  } else if (const auto* ended = std::get_if<InboxEvent::HoldEnded>(&event.value)) {
    if (ignoring_hold_) {
      ignoring_hold_ = false;
    } else if (attempt_ && attempt_->key_held) {
      co_await release(ended->at, ended->lost);
    }
  } else if (std::holds_alternative<InboxEvent::HoldCancelled>(event.value)) {
    if (ignoring_hold_) {
      ignoring_hold_ = false;
    } else if (attempt_ && attempt_->key_held) {
      const Ending ending_1{DictationTerminal{DictationCancel::HoldCancelled}, LiveDisposal::Cancel,
                            audio::uplink::UplinkCancel::HoldCancelled};
      co_await end(ending_1, attempt_->id);
    }
  } else if (std::holds_alternative<InboxEvent::Cancel>(event.value)) {
    if (attempt_) {
      const Ending ending_2{DictationTerminal{DictationCancel::User}, LiveDisposal::Cancel,
                            audio::uplink::UplinkCancel::User};
      co_await end(ending_2, attempt_->id);
    }
  } else if (std::holds_alternative<InboxEvent::EscapePressed>(event.value)) {
    if (attempt_ && !attempt_->key_held &&
        (attempt_->stage == AttemptStage::writing || attempt_->stage == AttemptStage::previewing)) {
      const Ending ending_3{DictationTerminal{DictationCancel::User}, LiveDisposal::Cancel,
                            audio::uplink::UplinkCancel::User};
      co_await end(ending_3, attempt_->id);
    }
  } else if (std::holds_alternative<InboxEvent::OutOfTime>(event.value)) {
    if (attempt_ && !attempt_->key_held) {
      const Ending ending_4{DictationTerminal{DictationFailure{DictationFailure::Offline{}}}, LiveDisposal::Abort,
                            audio::uplink::UplinkCancel::Disconnected};
      co_await end(ending_4, attempt_->id);
    }
  } else if (const auto* changed = std::get_if<InboxEvent::RegistrationChanged>(&event.value)) {
    co_await registration(changed->status);
  }
}

asio::awaitable<void> SessionLoop::registration(TriggerStatus status) {
  switch (status) {
    case TriggerStatus::registered: {
      registered_ = true;
      if (started_) co_return;
      started_ = true;
      auto [sender, receiver] = async::watch::channel<std::uint64_t>(0);
      auto listener = std::make_shared<audio::microphone::InputsListener>(
          std::make_shared<WatchChannel<std::uint64_t>>(std::move(sender)));
      const auto inputs = ports_.inputs;
      auto waiting_1 = runtime_.run_blocking([inputs, listener] { inputs->start(listener); });
      (void)co_await std::move(waiting_1);
      inputs_watch_.emplace(std::move(receiver));
      co_await start_disruptions();
      co_await prepare_input();
      watch_preferences();
      load_evidence();
      if (!attempt_) publish(DictationPhase{DictationPhase::Idle{true}});
      co_return;
    }
    case TriggerStatus::signedOut:
      drop_kept();
      stop_learning();
      forget_template_preview();
      shared_->connect([](ConnectView& view) { view.aimed.reset(); });
      registered_ = false;
      held_evidence_.reset();
      stop_preference_watch();
      if (evidence_task_) {
        evidence_task_->abort();
        evidence_task_.reset();
      }
      if (attempt_) {
        const Ending ending_5{DictationTerminal{DictationCancel::SignedOut}, LiveDisposal::Cancel,
                              audio::uplink::UplinkCancel::User};
        co_await end(ending_5, attempt_->id);
      }
      co_await disarm();
      co_return;
    case TriggerStatus::unavailable:
      registered_ = true;
      co_await disarm();
      co_return;
  }
}

asio::awaitable<void> SessionLoop::shutdown() {
  drop_kept();
  stop_learning();
  forget_template_preview();
  shared_->connect([](ConnectView& view) { view.aimed.reset(); });
  if (attempt_) {
    const Ending ending_6{DictationTerminal{DictationCancel::Terminated}, LiveDisposal::Abort,
                          audio::uplink::UplinkCancel::User};
    co_await end(ending_6, attempt_->id);
  }
  if (preference_watch_) {
    preference_watch_->abort();
    preference_watch_.reset();
  }
  reload_pending_ = false;
  if (evidence_task_) {
    evidence_task_->abort();
    evidence_task_.reset();
  }
  co_await disarm();
  co_await stop_disruptions();
}

asio::awaitable<void> SessionLoop::disarm() {
  if (attempt_) attempt_->offer_recovery = false;
  drop_kept();
  if (!started_) co_return;
  started_ = false;
  const auto inputs = ports_.inputs;
  auto waiting_2 = runtime_.run_blocking([inputs] { inputs->stop(); });
  (void)co_await std::move(waiting_2);
  inputs_watch_.reset();
  co_await unprepare();
  prepared_input_.reset();
  if (attempt_) co_return;
  co_await stop_disruptions();
  publish(DictationPhase{DictationPhase::Idle{false}});
}

asio::awaitable<std::expected<audio::microphone::MicrophoneResolution, audio::microphone::MicrophoneInputFailure>>
SessionLoop::route() {
  const auto prefs = ports_.prefs;
  const auto inputs = ports_.inputs;
  auto waiting_3 = runtime_.run_blocking([prefs, inputs] {
    return audio::microphone::MicrophoneRoute::resolve(prefs->microphone_input(), inputs->available(),
                                                       prefs->microphone_fallback());
  });
  auto resolved = co_await std::move(waiting_3);
  if (!resolved) {
    co_return std::unexpected(
        audio::microphone::MicrophoneInputFailure{audio::microphone::MicrophoneInputFailure::InputUnavailable{}});
  }
  co_return std::move(*resolved);
}

asio::awaitable<void> SessionLoop::prepare_input() {
  // A running capture must not be disturbed: the attempt's end prepares again.
  if (!started_ || attempt_) co_return;
  const auto resolved = co_await route();
  if (!resolved) {
    co_await unprepare();
    prepared_input_.reset();
    co_return;
  }
  const auto input = resolved->input.id;
  if (prepared_input_ == input) co_return;
  const auto capture = ports_.capture;
  auto waiting_4 = runtime_.run_blocking([capture, input] { return capture->prepare(input).has_value(); });
  const auto prepared = co_await std::move(waiting_4);
  if (prepared && *prepared) {
    prepared_input_ = input;
  } else {
    co_await unprepare();
    prepared_input_.reset();
  }
}

asio::awaitable<void> SessionLoop::unprepare() {
  const auto capture = ports_.capture;
  auto waiting_5 = runtime_.run_blocking([capture] { capture->unprepare(); });
  (void)co_await std::move(waiting_5);
}

asio::awaitable<void> SessionLoop::start_disruptions() {
  if (disruptions_started_) co_return;
  disruptions_started_ = true;
  auto listener = std::make_shared<ports::DisruptionListener>([poster = poster_](ports::SystemDisruption disruption) {
    (void)poster.post(Command{Command::Disrupted{disruption}});
  });
  const auto disruptions = ports_.disruptions;
  auto waiting_6 = runtime_.run_blocking([disruptions, listener] { disruptions->start(listener); });
  (void)co_await std::move(waiting_6);
}

asio::awaitable<void> SessionLoop::stop_disruptions() {
  if (!disruptions_started_) co_return;
  disruptions_started_ = false;
  const auto disruptions = ports_.disruptions;
  auto waiting_7 = runtime_.run_blocking([disruptions] { disruptions->stop(); });
  (void)co_await std::move(waiting_7);
}

asio::awaitable<void> SessionLoop::policy_changed() {
  const auto* access = shared_->policy();
  const auto [recovery_passes, heard_fails] = shared_->published([&](const Published& published) {
    const bool recovery_ok = published.recovery && recovery::recovery_allowed(published.recovery->scope, access);
    const bool heard_bad = published.last_heard && !recovery::recovery_allowed(published.last_heard->scope, access);
    return std::pair{recovery_ok, heard_bad};
  });
  if (!recovery_passes) drop_recovery();
  if (heard_fails) forget_heard();
  notify(SessionEvent::Template{template_available()});
  if (!attempt_) co_return;
  co_await describe_aimed();
  if (attempt_ && attempt_->cleared) co_await policy_check(attempt_->id);
}

asio::awaitable<void> SessionLoop::disrupted(ports::SystemDisruption disruption) {
  drop_kept();
  if (disruption == ports::SystemDisruption::sessionResigned) stop_learning();
  if (!attempt_) co_return;
  const auto cancel =
      disruption == ports::SystemDisruption::sleep ? DictationCancel::Sleep : DictationCancel::SessionResigned;
  const Ending ending_7{DictationTerminal{cancel}, LiveDisposal::Cancel, audio::uplink::UplinkCancel::User};
  co_await end(ending_7, attempt_->id);
}

void SessionLoop::level(const std::optional<audio::level::MicrophoneMeterEvent>& event) {
  if (!event || !attempt_ || !level_watch_ || level_watch_->first != attempt_->id || !attempt_->key_held) return;
  if (const auto* reading = std::get_if<audio::level::MicrophoneMeterEvent::Level>(&event->value)) {
    notify(SessionEvent::Level{reading->value});
  }
}

bool SessionLoop::busy() const { return attempt_.has_value() || execution_.has_value() || switching_; }

void SessionLoop::sync() {
  const bool is_busy = busy();
  bool claims_escape = false;
  SessionCensus census;
  census.executing = execution_.has_value();
  if (attempt_) {
    const Attempt& a = *attempt_;
    claims_escape = !a.key_held && (a.stage == AttemptStage::writing || a.stage == AttemptStage::previewing);
    census.attempt = true;
    census.uplink = a.uplink != nullptr;
    census.connect = a.connect_task.has_value();
    census.live = a.live != nullptr;
    census.events = a.reader_task.has_value();
    census.watch = a.focus != nullptr;
    census.timers = a.watchdogs.armed();
    census.cleared = a.cleared.has_value();
    census.context = a.context.has_value();
    census.snapshot = a.snapshot.has_value();
    std::optional<std::u16string> planned_text;
    if (a.action) {
      if (const auto* insert = std::get_if<wire::InsertText>(&a.action->value())) {
        planned_text = insert->text().value().units;
      } else if (const auto* replace = std::get_if<wire::ReplaceSelection>(&a.action->value())) {
        planned_text = replace->text().value().units;
      }
    }
    auto view = [](const std::optional<std::u16string>& text) -> std::optional<std::u16string_view> {
      if (!text) return std::nullopt;
      return std::u16string_view(*text);
    };
    census.held_text_bytes = held_text_bytes({view(a.partial), view(a.final_text), view(planned_text)});
    census.application_name = a.application_name.has_value();
    census.replacing = a.replacing;
    census.previewing = a.preview_task.has_value();
  }
  shared_->published([&](Published& published) {
    published.phase = phase_;
    published.busy = is_busy;
    published.claims_escape = claims_escape;
    published.census = census;
    published.executing = execution_.has_value();
  });
  std::optional<bool> practice_field;
  if (attempt_ && attempt_->cleared) practice_field = attempt_->cleared->target().identity.practice_field;
  const auto stored = held_evidence_;
  const bool practice = practising();
  shared_->connect([&](ConnectView& view) {
    view.practice = practice;
    view.practice_field = practice_field;
    view.evidence = stored;
  });
}

void SessionLoop::publish(DictationPhase phase) {
  phase_ = std::move(phase);
  sync();
  if (const auto link = practice_link()) link->observe(phase_);
  notify(SessionEvent::Phase{phase_});
  notify(SessionEvent::Busy{busy()});
}

void SessionLoop::notify(SessionEvent::Value event) const { ports_.observer->notify(SessionEvent{std::move(event)}); }

}  // namespace velunor::session
