// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "actor.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/generated/action_reports.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/generated/client_requests.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/server_payload.hpp"
#include "velunor/protocol/generated/text_context.hpp"
#include "velunor/protocol/generated/versions.hpp"
#include "velunor/session/keyboard/failure_mapping.hpp"
#include "velunor/session/keyboard/field.hpp"
#include "velunor/session/target/identity.hpp"

namespace velunor::session::keyboard {

namespace asio = boost::asio;
namespace pg = protocol::generated;
using async::Duration;
using detail::Input;
using Event = KeyboardDictationEvent;
using Failure = KeyboardFailure;

namespace {

// The timers of an attempt, by kind.
constexpr std::uint8_t kLimitTimer = 0;
constexpr std::uint8_t kNotOpened = 1;
constexpr std::uint8_t kNotAccepted = 2;
constexpr std::uint8_t kNoText = 3;
constexpr std::uint8_t kFootprintTimer = 4;

constexpr std::uint64_t kNotOpenedS = 10;
constexpr std::uint64_t kNotAcceptedS = 5;
constexpr std::uint64_t kNoTextS = 4;
constexpr Duration kFootprintEvery = Duration::from_seconds(1);
// How long a settled session stays after its result, so that the server's
// completion can still arrive.
constexpr Duration kLinger = Duration::from_seconds(2);

Event failure_event(Failure failure) { return Event{Event::failed{failure}}; }

// Whole seconds of the limit as bytes of audio; 0 for a negative limit,
// the largest count when it does not fit.
std::uint64_t limit_bytes(std::int64_t milliseconds) {
  const auto seconds = milliseconds / 1000;
  if (seconds <= 0) return 0;
  const auto whole = static_cast<std::uint64_t>(seconds);
  if (whole > std::numeric_limits<std::uint64_t>::max() / KeyboardLimits::kBytesPerSecond) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return whole * KeyboardLimits::kBytesPerSecond;
}

// The keyboard offers streamed audio and plain insertion, nothing else.
pg::AgentCapabilities keyboard_capabilities() {
  return pg::AgentCapabilities::make(true, false, false, false, true, false, false).value();
}

// The first event of the live session: an insertion into a plain,
// non-secure text area of the host application, with no text around it.
std::optional<pg::PlatformSessionStarted> opening_record(const target::KeyboardContext& codes,
                                                         std::optional<std::uint64_t> preference_revision) {
  auto id = target::TargetIdentity::mint_id();
  auto ios = pg::IosApplication::make(codes.keyboard_type, codes.return_key_kind, {});
  if (!id || !ios) return std::nullopt;
  pg::PlatformTarget target(std::move(*id), pg::PlatformApplication(std::move(*ios)), pg::TargetRole::textArea, true,
                            pg::SecureState::notSecure,
                            pg::TargetCapabilities(false, false, true, false, false, false));
  auto range = pg::SelectionRange::make(0, 0);
  if (!range) return std::nullopt;
  auto context = pg::TextContext::make({}, {}, {}, std::move(*range), std::nullopt);
  if (!context) return std::nullopt;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  auto revision =
      pg::PreferenceRevision::make(static_cast<std::int64_t>(std::min(preference_revision.value_or(0), kLargest)));
  if (!revision) return std::nullopt;
  auto record = pg::PlatformSessionStarted::make(pg::RequestedOperation::insert, std::move(target), std::move(*context),
                                                 std::move(*revision), std::nullopt, std::nullopt);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// Opens the live session and starts it with the record; a session that
// opened but is never handed over is aborted.
asio::awaitable<void> open_session(client::live::DictationClient live, pg::PlatformSessionStarted record,
                                   detail::WeakInbox inbox, std::uint64_t attempt) {
  auto opened = co_await live.open(keyboard_capabilities());
  if (!opened) {
    detail::deliver(inbox, Input{Input::Opened{attempt, std::unexpected(std::move(opened.error()))}});
    co_return;
  }
  struct AbortUnlessHanded {
    std::optional<client::live::DictationSession> session;
    ~AbortUnlessHanded() {
      if (session) session->abort();
    }
  } held{*opened};
  auto started = co_await opened->start_selected(std::move(record));
  if (!started) {
    detail::deliver(inbox, Input{Input::Opened{attempt, std::unexpected(std::move(started.error()))}});
    co_return;
  }
  held.session.reset();
  detail::deliver(inbox, Input{Input::Opened{attempt, std::pair{std::move(*opened), std::move(*started)}}});
}

asio::awaitable<void> run_timer(std::shared_ptr<const async::ClientClock> clock, Duration after,
                                detail::WeakInbox inbox, std::uint64_t attempt, std::uint64_t generation,
                                std::uint8_t kind) {
  co_await clock->sleep(after);
  detail::deliver(inbox, Input{Input::Timer{attempt, generation, kind}});
}

asio::awaitable<void> cancel_session(client::live::DictationSession session) { co_await session.cancel(); }

asio::awaitable<void> linger_session(client::live::DictationSession session, std::optional<pg::ActionResult> result,
                                     async::oneshot::Sender<bool> result_sent,
                                     std::shared_ptr<const async::ClientClock> clock) {
  if (result) (void)co_await session.send_action_result(std::move(*result));
  (void)result_sent.send(true);
  co_await clock->sleep(kLinger);
  session.abort();
}

// Diagnostics are asked again right before the upload: switched off since
// the attempt, nothing is sent.
asio::awaitable<std::expected<void, client::error::ClientError>> diagnostics_allow(
    std::shared_ptr<KeyboardDiagnosticsSource> diagnostics) {
  if (diagnostics->enabled()) co_return std::expected<void, client::error::ClientError>{};
  co_return std::unexpected(client::error::ClientError::cancelled());
}

// The upload's answer changes nothing: a trace that does not go through is
// lost.
asio::awaitable<void> upload_trace(std::shared_ptr<client::dictation_traces::DictationTraceSending> traces,
                                   pg::DictationTrace trace, std::shared_ptr<KeyboardDiagnosticsSource> diagnostics) {
  const client::dictation_traces::SendAuthorization authorization =
      std::make_shared<const std::function<asio::awaitable<std::expected<void, client::error::ClientError>>()>>(
          [diagnostics = std::move(diagnostics)] { return diagnostics_allow(diagnostics); });
  std::vector<pg::DictationTrace> batch;
  batch.push_back(std::move(trace));
  (void)co_await traces->submit_authorized(std::move(batch), authorization);
}

std::optional<pg::ActionResult> insertion_result(const pg::ActionId& action, KeyboardInsertOutcome outcome) {
  using Outcome = KeyboardInsertOutcome;
  if (outcome == Outcome::inserted) {
    auto applied = pg::ActionApplied::make(action, std::nullopt);
    if (!applied) return std::nullopt;
    return pg::ActionResult(std::move(*applied));
  }
  const auto reason =
      outcome == Outcome::kept ? pg::ActionFailureReason::targetUnavailable : pg::ActionFailureReason::executionFailed;
  auto failed = pg::ActionFailed::make(action, std::nullopt, reason);
  if (!failed) return std::nullopt;
  return pg::ActionResult(std::move(*failed));
}

const pg::ActionId& planned_action_id(const pg::DictationAction& action) {
  return std::visit([](const auto& kind) -> const pg::ActionId& { return kind.action_id(); }, action.value());
}

}  // namespace

KeyboardLimits KeyboardLimits::of(const protocol::generated::constants::ProtocolLimits& limits) {
  const auto dictation_ms = limits.max_dictation_ms();
  return KeyboardLimits{
      .max_audio_bytes = limit_bytes(dictation_ms),
      .max_unsent_bytes = limit_bytes(limits.max_unsent_audio_ms()),
      .attempt_limit = Duration::from_millis(dictation_ms < 0 ? 0 : static_cast<std::uint64_t>(dictation_ms)),
  };
}

void Actor::Attempt::disarm() {
  for (auto* slot : {&limit_slot, &deadline_slot, &footprint_slot}) {
    if (*slot) (*slot)->task.abort();
    slot->reset();
  }
  if (start_task) start_task->abort();
  start_task.reset();
}

Duration Actor::Attempt::since(Duration now) const {
  return now.checked_sub(marks.started_at).value_or(Duration::zero());
}

Actor::Actor(KeyboardDictationSetup setup, detail::WeakInbox self, async::watch::Sender<bool> closed)
    : setup_(std::move(setup)),
      limits_(KeyboardLimits::of(setup_.limits)),
      self_(std::move(self)),
      closed_(std::move(closed)) {}

asio::awaitable<void> Actor::run(std::unique_ptr<Actor> actor, async::mpsc::Receiver<Input> inbox) {
  for (;;) {
    auto input = co_await inbox.receive();
    if (!input || std::holds_alternative<Input::Close>(input->value)) break;
    std::visit(
        [&](auto& value) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, Input::Close>) actor->handle(value);
        },
        input->value);
  }
  co_await actor->shut();
}

Actor::Attempt* Actor::current(std::uint64_t number) {
  return attempt_ && attempt_->number == number ? &*attempt_ : nullptr;
}

void Actor::tell(Event event) { setup_.observer->event(std::move(event)); }

void Actor::handle(Input::Start& input) {
  if (attempt_) {
    if (attempt_->phase != Phase::delivered) {
      tell(failure_event(Failure::busy));
      return;
    }
    settle(KeyboardInsertOutcome::kept);
  }
  const auto codes = field(input.opening.keyboard_type, input.opening.return_key_kind);
  auto record = opening_record(codes, input.opening.preference_revision);
  if (!record) {
    tell(failure_event(Failure::server));
    return;
  }
  std::optional<pg::ReliabilityUuid> trace_id;
  if (setup_.diagnostics->enabled()) trace_id = client::reliability::format::ReliabilityQueueFormat::new_event_id();
  const auto number = ++attempts_;
  auto start_task = setup_.runtime.spawn(open_session(setup_.live, std::move(*record), self_, number));

  auto& attempt = attempt_.emplace(limits_.max_audio_bytes);
  attempt.marks.trace_id = std::move(trace_id);
  attempt.number = number;
  attempt.marks.started_at = setup_.clock->now();
  attempt.marks.wall_start = setup_.wall_clock->epoch_milliseconds();
  attempt.start_task.emplace(std::move(start_task));
  arm(attempt.limit_slot, kLimitTimer, limits_.attempt_limit);
  arm(attempt.footprint_slot, kFootprintTimer, kFootprintEvery);
  deadline(kNotOpened, kNotOpenedS);
}

void Actor::route(Attempt& attempt, std::vector<std::vector<std::uint8_t>>& chunks) {
  for (auto& chunk : chunks) {
    attempt.queued_bytes += chunk.size();
    if (attempt.uplink) {
      (void)attempt.uplink->send(Uplink{std::move(chunk)});
    } else {
      attempt.pending_chunks.push_back(std::move(chunk));
    }
  }
  chunks.clear();
}

void Actor::handle(Input::Push& input) {
  const auto now = setup_.clock->now();
  if (!attempt_ || input.audio.empty() || attempt_->phase != Phase::listening) return;
  auto& attempt = *attempt_;
  if (!attempt.marks.first_audio) attempt.marks.first_audio = attempt.since(now);
  std::vector<std::vector<std::uint8_t>> chunks;
  attempt.audio.push(input.audio, chunks);
  route(attempt, chunks);
  const auto sent = attempt.sent_bytes->load(std::memory_order_acquire);
  const auto unsent = attempt.queued_bytes > sent ? attempt.queued_bytes - sent : 0;
  if (unsent > limits_.max_unsent_bytes) {
    end(failure_event(Failure::offline));
    return;
  }
  if (attempt.audio.byte_count() >= attempt.audio.byte_cap()) stop(KeyboardStopReason::limit);
}

void Actor::stop(KeyboardStopReason reason) {
  const auto now = setup_.clock->now();
  if (!attempt_ || attempt_->phase != Phase::listening) return;
  auto& attempt = *attempt_;
  attempt.marks.stopped = attempt.since(now);
  attempt.marks.stop_reason = reason;
  for (auto* slot : {&attempt.limit_slot, &attempt.footprint_slot}) {
    if (*slot) (*slot)->task.abort();
    slot->reset();
  }
  if (attempt.audio.byte_count() < KeyboardLimits::kMinimumAudioBytes) {
    if (attempt.session) {
      setup_.runtime.spawn(cancel_session(std::move(*attempt.session)));
      attempt.session.reset();
    }
    end(failure_event(Failure::notHeard));
    return;
  }
  attempt.phase = Phase::stopping;
  if (!attempt.audio.finished()) {
    std::vector<std::vector<std::uint8_t>> chunks;
    attempt.audio.finish(chunks);
    route(attempt, chunks);
  }
  if (attempt.uplink) {
    (void)attempt.uplink->send(Uplink{Uplink::End{}});
  } else {
    attempt.end_pending = true;
  }
  tell(Event{Event::writing{}});
  if (attempt.marks.accepted) deadline(kNoText, kNoTextS);
}

void Actor::settle(KeyboardInsertOutcome outcome) {
  const auto now = setup_.clock->now();
  if (!attempt_ || attempt_->phase != Phase::delivered) return;
  Attempt attempt = std::move(*attempt_);
  attempt_.reset();
  attempt.disarm();
  const KeyboardInsertion insertion{attempt.since(now), outcome};
  auto session = std::move(attempt.session);
  attempt.session.reset();
  if (session && attempt.action_id) {
    linger(std::move(*session), insertion_result(*attempt.action_id, outcome));
  } else if (session) {
    session->abort();
  }
  send_trace(attempt, insertion);
}

void Actor::handle(Input::Opened& input) {
  auto* attempt = current(input.attempt);
  if (attempt == nullptr) {
    if (input.result) input.result->first.abort();
    return;
  }
  attempt->start_task.reset();
  if (!input.result) {
    end(of_failure(input.result.error()).value_or(failure_event(Failure::server)));
    return;
  }
  auto& [session, id] = *input.result;
  attempt->marks.session_id = std::move(id);
  if (auto events = session.take_events()) setup_.runtime.spawn(read(std::move(*events), self_, attempt->number));
  if (attempt->session) attempt->session->abort();
  attempt->session = std::move(session);
  deadline(kNotAccepted, kNotAcceptedS);
  if (attempt->phase == Phase::listening) tell(Event{Event::started{}});
}

void Actor::accepted(Attempt& attempt) {
  attempt.marks.accepted = true;
  if (attempt.deadline_slot) attempt.deadline_slot->task.abort();
  attempt.deadline_slot.reset();
  if (!attempt.uplink && attempt.session) {
    auto [sender, receiver] = async::mpsc::unbounded_channel<Uplink>();
    setup_.runtime.spawn(
        stream(*attempt.session, std::move(receiver), attempt.sent_bytes, setup_.clock, self_, attempt.number));
    for (auto& chunk : attempt.pending_chunks) (void)sender.send(Uplink{std::move(chunk)});
    attempt.pending_chunks.clear();
    if (attempt.end_pending) (void)sender.send(Uplink{Uplink::End{}});
    attempt.uplink.emplace(std::move(sender));
  }
  if (attempt.phase == Phase::stopping) deadline(kNoText, kNoTextS);
}

void Actor::planned(const pg::ActionPlanned& plan, Duration now) {
  auto& attempt = *attempt_;
  if (const auto* insert = std::get_if<pg::InsertText>(&plan.action().value())) {
    attempt.phase = Phase::delivered;
    attempt.action_id = insert->action_id();
    attempt.marks.result = attempt.since(now);
    attempt.marks.result_status = pg::DictationTraceStatus::ok;
    attempt.disarm();
    tell(Event{Event::text{insert->text().value().text()}});
    return;
  }
  auto session = std::move(attempt.session);
  attempt.session.reset();
  if (session) {
    auto refused = pg::ActionFailed::make(planned_action_id(plan.action()), std::nullopt,
                                          pg::ActionFailureReason::unsupportedAction);
    std::optional<pg::ActionResult> result;
    if (refused) result.emplace(std::move(*refused));
    linger(std::move(*session), std::move(result));
  }
  end(failure_event(Failure::server));
}

void Actor::handle(Input::Event& input) {
  const auto now = setup_.clock->now();
  auto* attempt = current(input.attempt);
  if (attempt == nullptr || attempt->phase == Phase::delivered) return;
  if (!input.item) {
    end(failure_event(Failure::offline));
    return;
  }
  if (!input.item->has_value()) {
    if (auto event = of_failure(input.item->error())) end(std::move(*event));
    return;
  }
  const auto& payload = (*input.item)->payload();
  if (std::holds_alternative<pg::SessionAccepted>(payload.value())) {
    accepted(*attempt);
  } else if (const auto* plan = std::get_if<pg::ActionPlanned>(&payload.value())) {
    planned(*plan, now);
  } else if (const auto* rejected = std::get_if<pg::ActionRejected>(&payload.value())) {
    const bool unheard = rejected->reason().value() == pg::ActionRejectionReason::emptyTranscript;
    end(failure_event(unheard ? Failure::notHeard : Failure::server));
  }
}

void Actor::handle(Input::FirstFrame& input) {
  auto* attempt = current(input.attempt);
  if (attempt == nullptr || attempt->marks.first_frame) return;
  if (const auto since = input.at.checked_sub(attempt->marks.started_at)) attempt->marks.first_frame = *since;
}

void Actor::handle(Input::Timer& input) {
  auto* attempt = current(input.attempt);
  if (attempt == nullptr) return;
  const auto holds = [&](const std::optional<Slot>& slot) {
    return slot && slot->generation == input.generation && slot->kind == input.kind;
  };
  if (holds(attempt->limit_slot)) {
    attempt->limit_slot.reset();
    stop(KeyboardStopReason::limit);
  } else if (holds(attempt->deadline_slot)) {
    attempt->deadline_slot.reset();
    end(failure_event(Failure::timedOut));
  } else if (holds(attempt->footprint_slot)) {
    const auto reading = setup_.footprint->current_mb();
    arm(attempt->footprint_slot, kFootprintTimer, kFootprintEvery);
    if (!attempt->marks.peak_footprint || (reading && *reading >= *attempt->marks.peak_footprint)) {
      attempt->marks.peak_footprint = reading;
    }
  }
}

void Actor::arm(std::optional<Slot>& slot, std::uint8_t kind, Duration after) {
  const auto generation = ++generations_;
  auto task = setup_.runtime.spawn(run_timer(setup_.clock, after, self_, attempt_->number, generation, kind));
  if (slot) slot->task.abort();
  slot.emplace(Slot{std::move(task), generation, kind});
}

void Actor::deadline(std::uint8_t kind, std::uint64_t seconds) {
  if (!attempt_) return;
  arm(attempt_->deadline_slot, kind, Duration::from_seconds(seconds));
}

void Actor::end(Event event) {
  const auto now = setup_.clock->now();
  if (!attempt_) return;
  Attempt attempt = std::move(*attempt_);
  attempt_.reset();
  attempt.disarm();
  if (attempt.session) attempt.session->abort();
  attempt.marks.result = attempt.since(now);
  const auto* refused = std::get_if<Event::refused>(&event.value);
  attempt.marks.result_status = refused ? pg::DictationTraceStatus::refused : pg::DictationTraceStatus::failed;
  const bool remote_off =
      refused != nullptr && std::holds_alternative<KeyboardRefusal::remoteOff>(refused->refusal.value);
  tell(std::move(event));
  if (!remote_off) send_trace(attempt, std::nullopt);
}

void Actor::linger(client::live::DictationSession session, std::optional<pg::ActionResult> result) {
  std::erase_if(lingering_, [](const Lingering& kept) { return !kept.session.is_live(); });
  auto [sent, received] = async::oneshot::channel<bool>();
  auto task = setup_.runtime.spawn(linger_session(session, std::move(result), std::move(sent), setup_.clock));
  lingering_.push_back(Lingering{std::move(session), std::move(task), std::move(received)});
}

void Actor::send_trace(const Attempt& attempt, std::optional<KeyboardInsertion> insertion) {
  const auto notes = std::exchange(notes_, KeyboardTraceNotes{});
  if (!attempt.marks.trace_id) return;
  const auto reading = setup_.footprint->current_mb();
  auto trace = keyboard_trace(attempt.marks, notes, insertion, reading, setup_.clock->now(), setup_.facts);
  if (!trace) return;
  std::erase_if(trace_sends_, [](const async::JoinHandle<void>& send) { return send.is_finished(); });
  trace_sends_.push_back(setup_.runtime.spawn(upload_trace(setup_.traces, std::move(*trace), setup_.diagnostics)));
}

asio::awaitable<void> Actor::shut() {
  if (attempt_) {
    const auto now = setup_.clock->now();
    Attempt attempt = std::move(*attempt_);
    attempt_.reset();
    attempt.disarm();
    if (attempt.session) attempt.session->abort();
    if (!attempt.marks.result) {
      attempt.marks.result = attempt.since(now);
      attempt.marks.result_status = pg::DictationTraceStatus::skipped;
    }
    send_trace(attempt, std::nullopt);
  }
  for (auto& kept : lingering_) {
    (void)co_await kept.result_sent.receive();
    kept.task.abort();
    kept.session.abort();
  }
  lingering_.clear();
  for (auto& send : trace_sends_) (void)co_await std::move(send).join();
  trace_sends_.clear();
  closed_.send(true);
}

}  // namespace velunor::session::keyboard
