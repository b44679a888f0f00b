// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a coroutine (also one from the async kit's
// headers), and wrongly reports a mismatch; the frame is allocated and freed
// by the same Asio allocator. Set before the includes to cover those.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/client/live/dictation_session.hpp"

#include <sstream>
#include <type_traits>
#include <utility>
#include <variant>

#include "live/session_inner.hpp"
#include "velunor/async/race.hpp"
#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/live/action_result.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::live {

namespace generated = protocol::generated;
namespace asio = boost::asio;
using detail::HeldItem;
using detail::QueuedSend;
using detail::SessionInner;
using detail::SessionState;
using detail::Teardown;
using detail::TeardownMode;
using detail::Turn;
using error::ClientError;
using error::LocalFailure;

ApplicationPolicyGate unrestricted() {
  return std::make_shared<const std::function<bool()>>([] { return true; });
}

// ---------------------------------------------------------------------------
// The event stream

DictationEvents::DictationEvents(std::shared_ptr<detail::EventStream> stream) : stream_(std::move(stream)) {}
DictationEvents::DictationEvents(DictationEvents&&) noexcept = default;

namespace {

// A live session nobody listens to any more is killed.
void abort_unless_finished(const std::shared_ptr<detail::EventStream>& stream) {
  if (stream && !stream->finished->load(std::memory_order_acquire)) stream->channel->abort();
}

}  // namespace

DictationEvents& DictationEvents::operator=(DictationEvents&& other) noexcept {
  if (this != &other) {
    abort_unless_finished(stream_);
    stream_ = std::move(other.stream_);
  }
  return *this;
}

DictationEvents::~DictationEvents() { abort_unless_finished(stream_); }

asio::awaitable<std::optional<DictationItem>> DictationEvents::next() {
  const auto stream = stream_;
  if (!stream) co_return std::nullopt;
  auto receiving = stream->receiver.receive();
  auto held = co_await std::move(receiving);
  if (!held) co_return std::nullopt;
  stream->held_bytes->fetch_sub(held->bytes, std::memory_order_acq_rel);
  co_return std::move(held->item);
}

// ---------------------------------------------------------------------------
// Teardown and the writer's turn

void Teardown::run(WebSocketChannel& channel) && {
  switch (mode) {
    case TeardownMode::Abort:
      channel.abort();
      break;
    case TeardownMode::Close:
      channel.close(1000);
      break;
    case TeardownMode::Nothing:
      break;
  }
  if (completion) {
    auto release = std::move(*completion);
    completion.reset();
    release();
  }
}

namespace {

// One send's hold on the writer turn: while it waits, the receiver of its
// turn; once it owns the writer, the duty to hand the turn on.
class WriterSlot {
 public:
  WriterSlot(std::shared_ptr<SessionInner> inner, std::optional<async::oneshot::Receiver<Turn>> turn)
      : inner_(std::move(inner)), turn_(std::move(turn)), owns_(!turn_) {}
  WriterSlot(const WriterSlot&) = delete;
  WriterSlot& operator=(const WriterSlot&) = delete;
  ~WriterSlot() { release(); }

  std::optional<async::oneshot::Receiver<Turn>>& turn() { return turn_; }
  // The turn arrived (or was refused): the receiver is spent.
  void granted(bool owns) {
    turn_.reset();
    owns_ = owns;
  }

  void release() {
    if (!owns_ && !turn_) return;
    auto guard = inner_->lock();
    if (turn_) {
      // A turn handed over after the wait was given up is passed on; a
      // refusal needs nothing.
      auto arrived = turn_->try_receive();
      turn_.reset();
      owns_ = arrived.has_value() && arrived->has_value();
    }
    if (owns_) SessionInner::hand_on(inner_->state);
    owns_ = false;
  }

 private:
  std::shared_ptr<SessionInner> inner_;
  std::optional<async::oneshot::Receiver<Turn>> turn_;
  bool owns_;
};

// The message written under its policy, racing the write deadline.
asio::awaitable<std::expected<void, ClientError>> write(std::shared_ptr<SessionInner> inner, WebSocketFrame frame,
                                                        ApplicationPolicyGate policy) {
  SendAuthorization authorized = [policy] { return (*policy)(); };
  auto sending = inner->channel->send_authorized(std::move(frame), std::move(authorized));
  auto deadline = inner->clock->sleep(inner->configuration.send_deadline);
  auto racing = async::race(std::move(sending), std::move(deadline));
  auto raced = co_await std::move(racing);
  if (raced.index() == 1) {
    inner->channel->abort();
    co_return std::unexpected(ClientError::transport(error::TransportFailure::timeout));
  }
  auto& sent = std::get<0>(raced);
  if (!sent) {
    inner->channel->abort();
    co_return std::unexpected(std::move(sent.error()));
  }
  {
    auto guard = inner->lock();
    inner->state.last_sent = inner->clock->now();
  }
  co_return std::expected<void, ClientError>();
}

asio::awaitable<std::expected<void, ClientError>> guarded_steps(std::shared_ptr<SessionInner> inner,
                                                                QueuedSend queued) {
  WriterSlot slot(inner, std::move(queued.turn));
  if (slot.turn()) {
    auto waiting = slot.turn()->receive();
    auto turn = co_await std::move(waiting);
    if (!turn) {
      slot.granted(false);
      co_return std::unexpected(ClientError::cancelled());
    }
    if (!*turn) {
      slot.granted(false);
      co_return std::unexpected(std::move(turn->error()));
    }
    slot.granted(true);
  }
  {
    auto guard = inner->lock();
    if (inner->state.torn_down || !(*queued.policy)()) co_return std::unexpected(ClientError::cancelled());
  }
  auto writing = write(inner, std::move(queued.frame), std::move(queued.policy));
  auto written = co_await std::move(writing);
  slot.release();
  co_return written;
}

// The whole send under the channel's abort guard: a send dropped before it
// completed leaves the channel in an unknown state, so it is aborted.
asio::awaitable<std::expected<void, ClientError>> guarded(std::shared_ptr<SessionInner> inner, QueuedSend queued) {
  AbortOnDrop held(inner->channel);
  auto steps = guarded_steps(inner, std::move(queued));
  auto outcome = co_await std::move(steps);
  (void)std::move(held).disarm();
  co_return outcome;
}

// A queued send, or the error that kept it from the queue, written.
asio::awaitable<std::expected<void, ClientError>> send_queued(std::shared_ptr<SessionInner> inner,
                                                              std::expected<QueuedSend, ClientError> queued) {
  if (!queued) co_return std::unexpected(std::move(queued.error()));
  auto sending = guarded(std::move(inner), std::move(*queued));
  co_return co_await std::move(sending);
}

// Under the lock: an ungated client event of the started session, queued.
std::expected<QueuedSend, ClientError> queue_event(SessionInner& inner, SessionState& state,
                                                   generated::ClientPayload payload) {
  if (!state.validator) return std::unexpected(ClientError::local(LocalFailure::invalidState));
  auto text = inner.envelope<generated::ClientEvent>(state.validator->session_id(), std::move(payload));
  if (!text) return std::unexpected(std::move(text.error()));
  return inner.enqueue(state, WebSocketFrame::text(std::move(*text)), false);
}

// ---------------------------------------------------------------------------
// Tasks

// Keeps reading until the server closes; anything it still sends is dropped.
asio::awaitable<void> drain(std::shared_ptr<WebSocketChannel> channel) {
  for (;;) {
    auto receiving = channel->receive();
    auto frame = co_await std::move(receiving);
    if (!frame) co_return;
  }
}

// After the session's end: wait for the server's close, at most the linger
// time, then abort.
asio::awaitable<void> linger(std::shared_ptr<SessionInner> inner) {
  auto draining = drain(inner->channel);
  auto sleeping = inner->clock->sleep(inner->configuration.linger_deadline);
  auto racing = async::race(std::move(draining), std::move(sleeping));
  auto raced = co_await std::move(racing);
  if (raced.index() == 1) inner->channel->abort();
}

asio::awaitable<void> read(std::shared_ptr<SessionInner> inner) {
  for (;;) {
    auto receiving = inner->channel->receive();
    auto frame = co_await std::move(receiving);
    if (!frame) {
      inner->end(std::move(frame.error()));
      co_return;
    }
    if (frame->is_binary() || frame->bytes.size() > inner->max_message_bytes) {
      inner->end(ClientError::protocol_violation());
      co_return;
    }
    auto event = protocol::runtime::schema::decode_canonical<generated::ServerEvent>(frame->bytes);
    if (!event) {
      inner->end(ClientError::protocol_violation());
      co_return;
    }
    std::expected<bool, ClientError> admitted = false;
    {
      auto guard = inner->lock();
      admitted = inner->admit(inner->state, std::move(*event), frame->bytes.size());
    }
    if (!admitted) {
      inner->end(std::move(admitted.error()));
      co_return;
    }
    if (*admitted) break;
  }
  auto lingering = linger(inner);
  co_await std::move(lingering);
  Teardown teardown;
  {
    auto guard = inner->lock();
    teardown = inner->teardown(inner->state, TeardownMode::Close);
  }
  std::move(teardown).run(*inner->channel);
}

asio::awaitable<void> beat(std::shared_ptr<SessionInner> inner) {
  const auto interval = inner->configuration.heartbeat_interval;
  for (;;) {
    async::Duration due;
    {
      auto guard = inner->lock();
      const auto& state = inner->state;
      if (!state.validator || state.torn_down || state.validator->terminated()) co_return;
      due = state.last_sent.saturating_add(interval);
    }
    const auto now = inner->clock->now();
    if (now < due) {
      auto sleeping = inner->clock->sleep(due.saturating_sub(now));
      co_await std::move(sleeping);
      continue;
    }
    std::expected<QueuedSend, ClientError> queued = std::unexpected(ClientError::cancelled());
    {
      auto guard = inner->lock();
      queued = queue_event(*inner, inner->state, generated::ClientPayload(generated::Heartbeat()));
    }
    auto sending = send_queued(inner, std::move(queued));
    auto sent = co_await std::move(sending);
    if (sent) continue;
    if (sent.error() != ClientError::local(LocalFailure::backpressure)) co_return;
    auto backing_off = inner->clock->sleep(interval);
    co_await std::move(backing_off);
  }
}

asio::awaitable<void> cancel_deadline(std::shared_ptr<SessionInner> inner) {
  auto sleeping = inner->clock->sleep(inner->configuration.cancel_deadline);
  co_await std::move(sleeping);
  inner->cancel_expired();
}

}  // namespace

// ---------------------------------------------------------------------------
// SessionInner

SessionInner::SessionInner(generated::ServerHello hello_, std::shared_ptr<WebSocketChannel> channel_,
                           config::ClientConfiguration configuration_, std::shared_ptr<const async::ClientClock> clock_,
                           std::shared_ptr<const ports::IdentifierSource> identifiers_, async::RuntimeHandle runtime_,
                           std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink_)
    : runtime(std::move(runtime_)),
      hello(std::move(hello_)),
      configuration(std::move(configuration_)),
      channel(std::move(channel_)),
      clock(std::move(clock_)),
      identifiers(std::move(identifiers_)),
      max_message_bytes(static_cast<std::size_t>(configuration.limits.max_message_bytes())),
      trace_sink(std::move(trace_sink_)) {
  state.last_sent = clock->now();
  state.policy = unrestricted();
}

template <class Event, class Payload>
std::expected<std::string, ClientError> SessionInner::envelope(const generated::SessionId& session_id,
                                                               Payload payload) const {
  const auto invalid = std::unexpected(ClientError::local(LocalFailure::invalidInput));
  auto event_id = identifiers->event_id();
  if (!event_id) return std::unexpected(ClientError::local(LocalFailure::configuration));
  auto version = generated::ProtocolVersion::make(1);
  if (!version) return invalid;
  auto event = Event::make(*version, session_id, std::move(*event_id), std::nullopt, std::move(payload));
  if (!event) return invalid;
  std::string text = protocol::runtime::schema::canonical_bytes(*event);
  // What goes out must read back as exactly what was built.
  auto again = protocol::runtime::schema::decode_canonical<Event>(text);
  if (!again || *again != *event) return invalid;
  if (text.size() > max_message_bytes) return invalid;
  auto contexts = configuration.limits.check_raw_context(event->canonical_json());
  if (!contexts || contexts->has_value()) return invalid;
  return text;
}

std::expected<QueuedSend, ClientError> SessionInner::enqueue(SessionState& state, WebSocketFrame frame,
                                                             bool gated) const {
  QueuedSend queued{std::nullopt, std::move(frame), gated ? state.policy : unrestricted()};
  if (!state.writer_busy) {
    state.writer_busy = true;
    return queued;
  }
  std::erase_if(state.waiting, [](const auto& sender) { return sender.is_closed(); });
  if (state.waiting.size() > 3) return std::unexpected(ClientError::local(LocalFailure::backpressure));
  auto [sender, receiver] = async::oneshot::channel<Turn>();
  state.waiting.push_back(std::move(sender));
  queued.turn.emplace(std::move(receiver));
  return queued;
}

void SessionInner::hand_on(SessionState& state) {
  while (!state.waiting.empty()) {
    auto next = std::move(state.waiting.front());
    state.waiting.pop_front();
    if (next.send(Turn())) return;
  }
  state.writer_busy = false;
}

std::expected<bool, ClientError> SessionInner::admit(SessionState& state, generated::ServerEvent event,
                                                     std::size_t bytes) {
  if (!state.validator) return std::unexpected(ClientError::protocol_violation());
  const bool is_error = std::holds_alternative<generated::SessionError>(event.payload().value());
  // The reader never waits on the consumer, so what it may hold unread is
  // bounded instead.
  if (!is_error && state.events && held_bytes->load(std::memory_order_acquire) + bytes > kMaxHeldEventBytes) {
    return std::unexpected(ClientError::protocol_violation());
  }
  auto terminal = state.validator->admit(event);
  if (!terminal) return terminal;

  if (is_error) {
    const auto& failed = std::get<generated::SessionError>(event.payload().value());
    if (failed.trace_id() && trace_sink) trace_sink->record_trace(*failed.trace_id());
    finish(state, ClientError::Session{failed.error(), failed.trace_id()});
  } else {
    const bool completed = std::holds_alternative<generated::SessionCompleted>(event.payload().value());
    if (state.events) {
      held_bytes->fetch_add(bytes, std::memory_order_acq_rel);
      if (!state.events->send(HeldItem{std::move(event), bytes})) {
        held_bytes->fetch_sub(bytes, std::memory_order_acq_rel);
      }
    }
    if (completed) finish(state, std::nullopt);
  }

  if (*terminal) {
    if (state.heartbeat) {
      state.heartbeat->abort();
      state.heartbeat.reset();
    }
    for (auto& waiter : state.end_waiters) (void)waiter.send(true);
    state.end_waiters.clear();
  }
  return terminal;
}

void SessionInner::finish(SessionState& state, std::optional<ClientError> failure) {
  ended.store(true, std::memory_order_release);
  if (!state.events) return;
  auto sender = std::move(*state.events);
  state.events.reset();
  finished->store(true, std::memory_order_release);
  if (failure) (void)sender.send(HeldItem{std::unexpected(std::move(*failure)), 0});
}

Teardown SessionInner::teardown(SessionState& state, TeardownMode mode) {
  if (state.torn_down) return Teardown{std::nullopt, TeardownMode::Nothing};
  state.torn_down = true;
  if (state.heartbeat) {
    state.heartbeat->abort();
    state.heartbeat.reset();
  }
  for (const auto& [id, task] : state.deadline_tasks) task.abort();
  state.deadline_tasks.clear();
  for (auto& waiter : state.waiting) (void)waiter.send(std::unexpected(ClientError::cancelled()));
  state.waiting.clear();
  finish(state, ClientError::cancelled());
  for (auto& waiter : state.end_waiters) (void)waiter.send(true);
  state.end_waiters.clear();
  auto completion = std::move(state.completion);
  state.completion.reset();
  return Teardown{std::move(completion), mode};
}

Teardown SessionInner::ending(SessionState& state, ClientError failure) {
  const auto& validator = state.validator;
  if (validator && !validator->terminated() && validator->planned_action()) {
    failure = ClientError::OutcomeUnknown{*validator->planned_action()};
  }
  finish(state, std::move(failure));
  return teardown(state, TeardownMode::Abort);
}

void SessionInner::end(ClientError failure) {
  Teardown teardown;
  {
    auto guard = lock();
    teardown = ending(state, std::move(failure));
  }
  std::move(teardown).run(*channel);
}

void SessionInner::start_heartbeat(SessionState& state) {
  if (state.heartbeat) state.heartbeat->abort();
  state.heartbeat.emplace(runtime.spawn(beat(shared_from_this())));
}

void SessionInner::cancel_expired() {
  Teardown teardown;
  {
    auto guard = lock();
    if (state.torn_down || (state.validator && state.validator->terminated())) return;
    teardown = ending(state, ClientError::cancelled());
  }
  std::move(teardown).run(*channel);
}

// ---------------------------------------------------------------------------
// DictationSession

struct DictationSession::EventsSlot {
  std::mutex mutex;
  std::optional<DictationEvents> events;
};

DictationSession::DictationSession(std::shared_ptr<detail::SessionInner> inner, std::shared_ptr<EventsSlot> events_slot)
    : inner_(std::move(inner)), events_slot_(std::move(events_slot)) {}

DictationSession DictationSession::create(generated::ServerHello hello, std::shared_ptr<WebSocketChannel> channel,
                                          config::ClientConfiguration configuration,
                                          std::shared_ptr<const async::ClientClock> clock,
                                          std::shared_ptr<const ports::IdentifierSource> identifiers,
                                          async::RuntimeHandle runtime, SessionCompletion completion,
                                          std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink) {
  auto inner =
      std::make_shared<SessionInner>(std::move(hello), std::move(channel), std::move(configuration), std::move(clock),
                                     std::move(identifiers), std::move(runtime), std::move(trace_sink));
  auto [sender, receiver] = async::mpsc::unbounded_channel<HeldItem>();
  inner->state.events.emplace(std::move(sender));
  inner->state.completion.emplace(std::move(completion));
  auto stream = std::make_shared<detail::EventStream>(
      detail::EventStream{std::move(receiver), inner->finished, inner->held_bytes, inner->channel});
  auto slot = std::make_shared<EventsSlot>();
  slot->events.emplace(SessionInner::events_over(std::move(stream)));
  return DictationSession(std::move(inner), std::move(slot));
}

void DictationSession::begin() const { (void)inner_->runtime.spawn(read(inner_)); }

std::optional<DictationEvents> DictationSession::take_events() const {
  std::lock_guard guard(events_slot_->mutex);
  auto events = std::move(events_slot_->events);
  events_slot_->events.reset();
  return events;
}

void DictationSession::bind_application_policy(ApplicationPolicyGate policy) const {
  if (!policy) return;
  auto guard = inner_->lock();
  if (!inner_->state.validator) inner_->state.policy = std::move(policy);
}

void DictationSession::abort() const {
  inner_->ended.store(true, std::memory_order_release);
  inner_->channel->abort();
}

bool DictationSession::is_live() const noexcept { return !inner_->ended.load(std::memory_order_acquire); }

const generated::ServerHello& DictationSession::hello() const noexcept { return inner_->hello; }

std::string DictationSession::debug() const {
  std::ostringstream out;
  out << "DictationSession { live: " << (is_live() ? "true" : "false") << ", .. }";
  return out.str();
}

namespace {

template <class Event, class Payload>
asio::awaitable<std::expected<generated::SessionId, ClientError>> start_with(std::shared_ptr<SessionInner> inner,
                                                                             Payload payload,
                                                                             protocol::copy::CopyPlatform platform) {
  if (inner->configuration.platform != platform)
    co_return std::unexpected(ClientError::local(LocalFailure::configuration));
  std::optional<generated::SessionId> session_id;
  std::expected<QueuedSend, ClientError> queued = std::unexpected(ClientError::cancelled());
  {
    auto guard = inner->lock();
    auto& state = inner->state;
    if (state.validator || state.torn_down) co_return std::unexpected(ClientError::local(LocalFailure::invalidState));
    auto made = inner->identifiers->session_id();
    if (!made) co_return std::unexpected(ClientError::local(LocalFailure::configuration));
    session_id.emplace(std::move(*made));
    state.validator.emplace(*session_id);
    auto text = inner->envelope<Event>(*session_id, std::move(payload));
    if (!text) co_return std::unexpected(std::move(text.error()));
    queued = inner->enqueue(state, WebSocketFrame::text(std::move(*text)), true);
  }
  auto sending = send_queued(inner, std::move(queued));
  auto sent = co_await std::move(sending);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  {
    auto guard = inner->lock();
    inner->start_heartbeat(inner->state);
  }
  co_return std::move(*session_id);
}

asio::awaitable<std::expected<void, ClientError>> audio_of(std::shared_ptr<SessionInner> inner,
                                                           std::vector<std::uint8_t> pcm) {
  std::expected<QueuedSend, ClientError> queued = std::unexpected(ClientError::cancelled());
  {
    auto guard = inner->lock();
    auto& state = inner->state;
    if (!state.validator || state.audio_ended || state.torn_down) {
      co_return std::unexpected(ClientError::local(LocalFailure::invalidState));
    }
    auto event_id = inner->identifiers->event_id();
    if (!event_id) co_return std::unexpected(ClientError::local(LocalFailure::configuration));
    if (state.audio_frames == UINT32_MAX) co_return std::unexpected(ClientError::local(LocalFailure::invalidInput));
    const protocol::AudioFrame frame{std::move(*event_id), std::move(pcm), 1, state.audio_frames};
    auto bytes = frame.encode();
    if (!bytes) co_return std::unexpected(ClientError::local(LocalFailure::invalidInput));
    // The number is spent even when the send then fails: a frame sent again
    // gets a new one.
    ++state.audio_frames;
    queued = inner->enqueue(state, WebSocketFrame::binary(std::string(bytes->begin(), bytes->end())), true);
  }
  auto sending = send_queued(inner, std::move(queued));
  co_return co_await std::move(sending);
}

asio::awaitable<std::expected<void, ClientError>> audio_end_of(std::shared_ptr<SessionInner> inner) {
  std::expected<QueuedSend, ClientError> queued = std::unexpected(ClientError::cancelled());
  {
    auto guard = inner->lock();
    auto& state = inner->state;
    if (!state.validator || state.audio_ended || state.torn_down) {
      co_return std::unexpected(ClientError::local(LocalFailure::invalidState));
    }
    state.audio_ended = true;
    auto ended = generated::AudioEnded::make(state.audio_frames);
    if (!ended) co_return std::unexpected(ClientError::local(LocalFailure::invalidInput));
    queued = queue_event(*inner, state, generated::ClientPayload(std::move(*ended)));
  }
  auto sending = send_queued(inner, std::move(queued));
  co_return co_await std::move(sending);
}

asio::awaitable<std::expected<void, ClientError>> result_of(std::shared_ptr<SessionInner> inner,
                                                            generated::ActionResult result) {
  std::expected<QueuedSend, ClientError> queued = std::unexpected(ClientError::cancelled());
  {
    auto guard = inner->lock();
    auto& state = inner->state;
    const auto invalid = std::unexpected(ClientError::local(LocalFailure::invalidState));
    if (!state.validator) co_return invalid;
    if (state.validator->planned_action() != protocol::live::subject_of(result).action_id) co_return invalid;
    if (state.result_reported || state.torn_down) co_return invalid;
    state.result_reported = true;
    queued = queue_event(*inner, state, generated::ClientPayload(generated::ActionResultReported(std::move(result))));
  }
  auto sending = send_queued(inner, std::move(queued));
  co_return co_await std::move(sending);
}

enum class CancelStep : std::uint8_t { Nothing, CloseNow, EndNow, Write, Wait };

asio::awaitable<void> cancel_of(std::shared_ptr<SessionInner> inner) {
  CancelStep step = CancelStep::Nothing;
  std::optional<QueuedSend> queued;
  {
    auto guard = inner->lock();
    auto& state = inner->state;
    if (!state.validator) {
      step = state.torn_down ? CancelStep::Nothing : CancelStep::CloseNow;
    } else if (state.validator->terminated() || state.torn_down) {
      step = CancelStep::Nothing;
    } else if (state.cancel_requested) {
      step = CancelStep::Wait;
    } else {
      state.cancel_requested = true;
      auto made = queue_event(*inner, state, generated::ClientPayload(generated::SessionCancelRequested()));
      if (made) {
        queued.emplace(std::move(*made));
        step = CancelStep::Write;
      } else {
        step = CancelStep::EndNow;
      }
    }
  }
  switch (step) {
    case CancelStep::Nothing:
      co_return;
    case CancelStep::CloseNow: {
      Teardown teardown;
      {
        auto guard = inner->lock();
        inner->finish(inner->state, ClientError::cancelled());
        teardown = inner->teardown(inner->state, TeardownMode::Close);
      }
      std::move(teardown).run(*inner->channel);
      co_return;
    }
    case CancelStep::EndNow:
      inner->end(ClientError::cancelled());
      co_return;
    case CancelStep::Write: {
      auto sending = guarded(inner, std::move(*queued));
      auto sent = co_await std::move(sending);
      if (!sent) {
        inner->end(ClientError::cancelled());
        co_return;
      }
      break;
    }
    case CancelStep::Wait:
      break;
  }

  std::optional<async::oneshot::Receiver<bool>> ended;
  std::uint64_t deadline = 0;
  {
    auto guard = inner->lock();
    auto& state = inner->state;
    if (state.torn_down || (state.validator && state.validator->terminated())) co_return;
    auto [sender, receiver] = async::oneshot::channel<bool>();
    state.end_waiters.push_back(std::move(sender));
    ended.emplace(std::move(receiver));
    deadline = state.next_deadline++;
    state.deadline_tasks.emplace(deadline, inner->runtime.spawn(cancel_deadline(inner)));
  }
  auto waiting = ended->receive();
  (void)co_await std::move(waiting);
  auto guard = inner->lock();
  if (auto task = inner->state.deadline_tasks.find(deadline); task != inner->state.deadline_tasks.end()) {
    task->second.abort();
    inner->state.deadline_tasks.erase(task);
  }
}

}  // namespace

asio::awaitable<std::expected<generated::SessionId, ClientError>> DictationSession::start(
    generated::SessionStarted started) const {
  return start_with<generated::ClientEvent>(inner_, generated::ClientPayload(std::move(started)),
                                            protocol::copy::CopyPlatform::macos);
}

asio::awaitable<std::expected<generated::SessionId, ClientError>> DictationSession::start_selected(
    generated::PlatformSessionStarted started) const {
  return start_with<generated::PlatformClientEvent>(inner_, generated::PlatformClientPayload(std::move(started)),
                                                    protocol::copy::CopyPlatform::ios);
}

asio::awaitable<std::expected<void, ClientError>> DictationSession::send_audio(std::vector<std::uint8_t> pcm) const {
  return audio_of(inner_, std::move(pcm));
}

asio::awaitable<std::expected<void, ClientError>> DictationSession::end_audio() const { return audio_end_of(inner_); }

asio::awaitable<std::expected<void, ClientError>> DictationSession::send_action_result(
    generated::ActionResult result) const {
  return result_of(inner_, std::move(result));
}

asio::awaitable<void> DictationSession::cancel() const { return cancel_of(inner_); }

}  // namespace velunor::client::live
