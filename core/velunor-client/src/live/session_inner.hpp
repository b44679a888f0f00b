#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/task.hpp"
#include "velunor/client/live/dictation_session.hpp"
#include "velunor/client/live/validator.hpp"
#include "velunor/client/live/websocket_frame.hpp"

namespace velunor::client::live::detail {

// A send's writer turn: granted, or failed by the teardown.
using Turn = std::expected<void, error::ClientError>;

// One item of the event stream with the bytes of server text it holds.
struct HeldItem {
  DictationItem item;
  std::size_t bytes = 0;
};

struct EventStream {
  async::mpsc::Receiver<HeldItem> receiver;
  std::shared_ptr<std::atomic<bool>> finished;
  // Bytes of server event text queued and not yet handed out.
  std::shared_ptr<std::atomic<std::size_t>> held_bytes;
  std::shared_ptr<WebSocketChannel> channel;
};

enum class TeardownMode : std::uint8_t { Abort, Close, Nothing };

// What is left to do once the state lock is released: stop the channel and
// release the opener's slot.
struct Teardown {
  std::optional<SessionCompletion> completion;
  TeardownMode mode = TeardownMode::Nothing;

  void run(WebSocketChannel& channel) &&;
};

struct SessionState {
  std::deque<async::oneshot::Sender<Turn>> waiting;
  std::vector<async::oneshot::Sender<bool>> end_waiters;
  // By the number of the cancel that waits on it.
  std::map<std::uint64_t, async::JoinHandle<void>> deadline_tasks;
  std::uint64_t next_deadline = 0;
  std::optional<SessionEventValidator> validator;
  async::Duration last_sent;
  ApplicationPolicyGate policy;
  std::optional<async::JoinHandle<void>> heartbeat;
  std::optional<async::mpsc::UnboundedSender<HeldItem>> events;
  std::optional<SessionCompletion> completion;
  std::uint32_t audio_frames = 0;
  bool audio_ended = false;
  bool result_reported = false;
  bool cancel_requested = false;
  bool torn_down = false;
  bool writer_busy = false;
};

// A message ready for its writer turn.
struct QueuedSend {
  // Absent when the send owned the writer at once.
  std::optional<async::oneshot::Receiver<Turn>> turn;
  WebSocketFrame frame;
  ApplicationPolicyGate policy;
};

struct SessionInner : std::enable_shared_from_this<SessionInner> {
  SessionInner(protocol::generated::ServerHello hello, std::shared_ptr<WebSocketChannel> channel,
               config::ClientConfiguration configuration, std::shared_ptr<const async::ClientClock> clock,
               std::shared_ptr<const ports::IdentifierSource> identifiers, async::RuntimeHandle runtime,
               std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink);

  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex); }

  // The stream over the receiving end; only the session may make one.
  static DictationEvents events_over(std::shared_ptr<EventStream> stream) { return DictationEvents(std::move(stream)); }

  // The canonical text of a client event of this session carrying the
  // payload, checked by decoding it back and against the message and
  // context limits.
  template <class Event, class Payload>
  std::expected<std::string, error::ClientError> envelope(const protocol::generated::SessionId& session_id,
                                                          Payload payload) const;
  // Under the lock: the writer at once, a place in the queue, or
  // Local(backpressure).
  std::expected<QueuedSend, error::ClientError> enqueue(SessionState& state, WebSocketFrame frame, bool gated) const;
  // Under the lock: the writer goes to the oldest live waiter, or is free.
  static void hand_on(SessionState& state);

  // Under the lock: checks a server event and delivers it; true when it
  // ended the session.
  std::expected<bool, error::ClientError> admit(SessionState& state, protocol::generated::ServerEvent event,
                                                std::size_t bytes);
  // Under the lock: the stream ends, with the error as its last item.
  void finish(SessionState& state, std::optional<error::ClientError> failure);
  // Under the lock, once: everything pending is failed or released.
  Teardown teardown(SessionState& state, TeardownMode mode);
  // Under the lock: the stream ends with the error (OutcomeUnknown while a
  // planned action is unanswered) and the session is torn down by abort.
  Teardown ending(SessionState& state, error::ClientError failure);
  // `ending`, then the abort and the completion after the lock.
  void end(error::ClientError failure);
  // Under the lock: (re)starts the heartbeat task.
  void start_heartbeat(SessionState& state);
  // The cancel grace passed without the session ending.
  void cancel_expired();

  const async::RuntimeHandle runtime;
  const protocol::generated::ServerHello hello;
  const config::ClientConfiguration configuration;
  const std::shared_ptr<WebSocketChannel> channel;
  const std::shared_ptr<const async::ClientClock> clock;
  const std::shared_ptr<const ports::IdentifierSource> identifiers;
  const std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<std::atomic<std::size_t>> held_bytes = std::make_shared<std::atomic<std::size_t>>(0);
  const std::size_t max_message_bytes;
  const std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink;
  std::atomic<bool> ended{false};

  mutable std::mutex mutex;
  SessionState state;
};

}  // namespace velunor::client::live::detail
