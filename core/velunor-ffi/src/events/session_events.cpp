// The fan-out of one session event: the in-core listeners look first, then
// the shell's observer gets its own copy of the event.
#include "velunor/ffi/events/session_events.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/ffi/dictation/attempt_end.hpp"
#include "velunor/ffi/dictation/latency.hpp"

namespace velunor::ffi::events {

namespace {

using generated::CoreEvent;
using session::ports::SessionEvent;

void hear_latency(client::diagnostics::RecentDiagnostics& diagnostics, const session::DictationLatency& timeline) {
  auto timings = timeline.manifest_timings();
  if (timings) {
    diagnostics.record_timings(*timings);
    return;
  }
  // Timings that do not validate are not kept, and the report says so.
  auto state = diagnostics.state();
  state->timings.reset();
  state->timings_rejected = true;
}

void hear_phase(client::diagnostics::RecentDiagnostics* diagnostics,
                const std::optional<features::service::ServiceLink>& banner, const session::DictationPhase& phase) {
  const auto* failed = std::get_if<session::DictationPhase::Failed>(&phase.value);
  if (failed == nullptr) return;
  if (std::holds_alternative<session::DictationFailure::UpdateRequired>(failed->failure.value)) {
    if (banner) banner->send({features::service::ServiceInput::UpdateRequired{}});
    return;
  }
  const auto* service = std::get_if<session::DictationServiceRefusal>(&failed->failure.value);
  if (service == nullptr || diagnostics == nullptr) return;
  // Only a refusal by the live session carries a failure code worth
  // reporting; a refused upgrade or an API error does not.
  if (const auto* refused = std::get_if<session::DictationServiceRefusal::Session>(&service->value)) {
    diagnostics->record_failure(refused->code);
  }
}

// What the bar's queue takes of an event; none for what it does not show.
// A level bypasses the queue and is not among these.
std::optional<features::bar::BarInput> screen_input(const SessionEvent& event) {
  using features::bar::BarInput;
  return std::visit(
      [](const auto& e) -> std::optional<BarInput> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SessionEvent::Phase>) {
          return BarInput{BarInput::Phase{e.phase}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Recovery>) {
          return BarInput{BarInput::Recovery{e.can_copy}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Template> ||
                             std::is_same_v<E, SessionEvent::TemplateLearning>) {
          // The bar reads the template's state again.
          return BarInput{BarInput::TemplateChanged{}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Started>) {
          return BarInput{BarInput::Started{e.attempt, e.start}};
        } else if constexpr (std::is_same_v<E, SessionEvent::HoldConfirmed>) {
          return BarInput{BarInput::HoldConfirmed{e.attempt}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Summary>) {
          return BarInput{BarInput::Summary{e.attempt, e.summary}};
        } else if constexpr (std::is_same_v<E, SessionEvent::AttemptEnd>) {
          return BarInput{BarInput::Ended{e.end}};
        } else if constexpr (std::is_same_v<E, SessionEvent::AnswerLate>) {
          return BarInput{BarInput::AnswerLate{e.attempt}};
        } else {
          return std::nullopt;
        }
      },
      event.value);
}

}  // namespace

void ScreenTaps::hear(const SessionEvent& event) const {
  if (const auto* phase = std::get_if<SessionEvent::Phase>(&event.value)) {
    hear_phase(diagnostics.get(), service, phase->phase);
    return;
  }
  if (!diagnostics) return;
  if (const auto* latency = std::get_if<SessionEvent::Latency>(&event.value)) {
    hear_latency(*diagnostics, latency->latency);
  } else if (const auto* started = std::get_if<SessionEvent::SessionStarted>(&event.value)) {
    diagnostics->record_session(started->session_id);
  }
}

bool ScreenTaps::tell_bar(const SessionEvent& event) const {
  if (!bar) return false;
  // A copy of the link: the slot's lock is let go before anything is sent.
  const auto link = bar->link();
  if (!link) return false;
  if (const auto* level = std::get_if<SessionEvent::Level>(&event.value)) {
    // Straight to the bar's level gate; a phone keyboard draws no meter.
    if (const auto* shown = std::get_if<screens::SessionScreenLink::Bar>(&link->value)) shown->link.level(level->level);
    return false;
  }
  auto input = screen_input(event);
  if (!input) return false;
  std::visit([&](const auto& screen) { screen.link.send(std::move(*input)); }, link->value);
  return std::holds_alternative<SessionEvent::AttemptEnd>(event.value);
}

std::optional<CoreEvent> core_event_of(SessionEvent event) {
  return std::visit(
      [](auto&& e) -> std::optional<CoreEvent> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SessionEvent::Phase>) {
          return CoreEvent{CoreEvent::phase{std::move(e.phase)}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Recovery>) {
          return CoreEvent{CoreEvent::recovery{e.can_copy}};
        } else if constexpr (std::is_same_v<E, SessionEvent::LastHeard>) {
          return CoreEvent{CoreEvent::lastHeard{e.available}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Template>) {
          return CoreEvent{CoreEvent::template_{e.available}};
        } else if constexpr (std::is_same_v<E, SessionEvent::TemplateLearning>) {
          return CoreEvent{CoreEvent::templateLearning{e.asking}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Busy>) {
          return CoreEvent{CoreEvent::busy{e.busy}};
        } else if constexpr (std::is_same_v<E, SessionEvent::ReauthenticationRequired>) {
          return CoreEvent{CoreEvent::reauthenticationRequired{}};
        } else if constexpr (std::is_same_v<E, SessionEvent::EnrollmentRequired>) {
          return CoreEvent{CoreEvent::enrollmentRequired{}};
        } else if constexpr (std::is_same_v<E, SessionEvent::AccountDeletionPending>) {
          return CoreEvent{CoreEvent::accountDeletionPending{}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Level> || std::is_same_v<E, SessionEvent::AnswerLate>) {
          // The shell draws neither: the level goes to the meter, and the
          // bar the core draws says when an answer is late.
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, SessionEvent::Started>) {
          return CoreEvent{CoreEvent::started{e.attempt, std::move(e.start)}};
        } else if constexpr (std::is_same_v<E, SessionEvent::HoldConfirmed>) {
          return CoreEvent{CoreEvent::holdConfirmed{e.attempt}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Summary>) {
          return CoreEvent{CoreEvent::summary{e.attempt, std::move(e.summary)}};
        } else if constexpr (std::is_same_v<E, SessionEvent::Latency>) {
          return CoreEvent{
              CoreEvent::latency{e.attempt, std::make_shared<dictation::DictationLatency>(std::move(e.latency))}};
        } else if constexpr (std::is_same_v<E, SessionEvent::SessionStarted>) {
          return CoreEvent{CoreEvent::sessionStarted{std::move(e.session_id)}};
        } else if constexpr (std::is_same_v<E, SessionEvent::AttemptEnd>) {
          return CoreEvent{CoreEvent::attemptEnded{std::make_shared<dictation::AttemptEnd>(std::move(e.end))}};
        } else {
          static_assert(std::is_same_v<E, SessionEvent::Progress>);
          return CoreEvent{CoreEvent::attemptProgress{std::move(e.progress)}};
        }
      },
      std::move(event.value));
}

std::string SessionEvents::debug() const {
  return reliability_ ? "SessionEvents { reliability: true, .. }" : "SessionEvents { reliability: false, .. }";
}

void SessionEvents::notify(SessionEvent event) {
  // The fan-out's order is fixed: the reliability recorder, the in-core
  // listeners, the screen that shows the dictation, the recorder again for an
  // attempt end no screen took, the shell, and last the upload queues' busy
  // flag.
  std::optional<bool> busy;
  if (reliability_) {
    if (const auto* progress = std::get_if<SessionEvent::Progress>(&event.value)) {
      reliability_->progressed(progress->progress);
    } else if (std::holds_alternative<SessionEvent::ReauthenticationRequired>(event.value) ||
               std::holds_alternative<SessionEvent::EnrollmentRequired>(event.value) ||
               std::holds_alternative<SessionEvent::AccountDeletionPending>(event.value)) {
      // Before the shell hears of it, so that a scope refresh in flight
      // discards the device it read.
      reliability_->account_reset();
    } else if (const auto* flag = std::get_if<SessionEvent::Busy>(&event.value)) {
      busy = flag->busy;
    }
  }
  taps_.hear(event);
  const bool taken = taps_.tell_bar(event);
  // Each attempt end reaches the recorder once: from the screen that took
  // it, or from here.
  if (reliability_ && !taken) {
    if (const auto* end = std::get_if<SessionEvent::AttemptEnd>(&event.value)) reliability_->ended(end->end);
  }
  // A level never leaves the core; a failure of the shell's observer loses
  // only this event.
  if (observer_) {
    if (auto core_event = core_event_of(std::move(event))) (void)observer_->on_event(*core_event);
  }
  if (busy) reliability_->busy(*busy);
}

std::ostream& operator<<(std::ostream& out, const SessionEvents& events) { return out << events.debug(); }

}  // namespace velunor::ffi::events
