#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/websocket_channel.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/client_requests.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/generated/server_hello.hpp"

namespace velunor::client::live {

// Asked before every gated send (the start and each audio frame): "no"
// cancels the send without touching the channel. Called from any thread.
using ApplicationPolicyGate = std::shared_ptr<const std::function<bool()>>;

// The gate that always allows.
ApplicationPolicyGate unrestricted();

// Run once when the session is torn down, after its channel was closed or
// aborted: the opener's release of its session slot.
using SessionCompletion = std::move_only_function<void()>;

// One item of a session's event stream: an admitted server event, or the
// error that ended the session (always the last item).
using DictationItem = std::expected<protocol::generated::ServerEvent, error::ClientError>;

// Most bytes of server event text that the event stream holds unread. The
// reader never waits on the consumer; a server that outruns it past this
// bound ends the session as a protocol violation instead of growing memory.
inline constexpr std::size_t kMaxHeldEventBytes = std::size_t{4} << 20;

namespace detail {
struct SessionInner;
struct EventStream;
}  // namespace detail

// The receiving end of a session's events. Dropping it before the session
// delivered its end aborts the channel: a live session nobody listens to is
// killed.
class DictationEvents {
 public:
  DictationEvents(DictationEvents&&) noexcept;
  DictationEvents& operator=(DictationEvents&&) noexcept;
  DictationEvents(const DictationEvents&) = delete;
  DictationEvents& operator=(const DictationEvents&) = delete;
  ~DictationEvents();

  // The next item in order, or nothing once the stream has ended.
  boost::asio::awaitable<std::optional<DictationItem>> next();

  friend std::ostream& operator<<(std::ostream& out, const DictationEvents&) { return out << "DictationEvents"; }

 private:
  friend struct detail::SessionInner;
  explicit DictationEvents(std::shared_ptr<detail::EventStream> stream);
  std::shared_ptr<detail::EventStream> stream_;
};

// One live dictation over one open channel: client events and audio out
// through one writer with back-pressure and a write deadline, server events
// in through a reader task that checks their order and identity, heartbeats
// while idle, a bounded cancel, and exactly one teardown that closes or
// aborts the channel and runs the completion. Copies share one session;
// every member is thread-safe.
class DictationSession {
 public:
  // Nothing is sent and no task runs until `begin`.
  static DictationSession create(protocol::generated::ServerHello hello, std::shared_ptr<WebSocketChannel> channel,
                                 config::ClientConfiguration configuration,
                                 std::shared_ptr<const async::ClientClock> clock,
                                 std::shared_ptr<const ports::IdentifierSource> identifiers,
                                 async::RuntimeHandle runtime, SessionCompletion completion,
                                 std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink);

  // Starts the reader task, detached.
  void begin() const;
  // The event stream on the first call; nothing afterwards.
  std::optional<DictationEvents> take_events() const;
  // Replaces the gate of gated sends, only before the session was started.
  void bind_application_policy(ApplicationPolicyGate policy) const;
  // Ends the session at once: the reader sees the channel fail.
  void abort() const;
  bool is_live() const noexcept;
  // The server's accepted hello.
  const protocol::generated::ServerHello& hello() const noexcept;

  // The new session id, after the start event was written.
  boost::asio::awaitable<std::expected<protocol::generated::SessionId, error::ClientError>> start(
      protocol::generated::SessionStarted started) const;
  boost::asio::awaitable<std::expected<protocol::generated::SessionId, error::ClientError>> start_selected(
      protocol::generated::PlatformSessionStarted started) const;
  // One audio frame of signed 16-bit PCM bytes.
  boost::asio::awaitable<std::expected<void, error::ClientError>> send_audio(std::vector<std::uint8_t> pcm) const;
  boost::asio::awaitable<std::expected<void, error::ClientError>> end_audio() const;
  boost::asio::awaitable<std::expected<void, error::ClientError>> send_action_result(
      protocol::generated::ActionResult result) const;
  // Asks the server to cancel and returns once the session has ended.
  boost::asio::awaitable<void> cancel() const;

  // DictationSession { live: true, .. }
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const DictationSession& session) { return out << session.debug(); }

 private:
  struct EventsSlot;
  DictationSession(std::shared_ptr<detail::SessionInner> inner, std::shared_ptr<EventsSlot> events_slot);

  std::shared_ptr<detail::SessionInner> inner_;
  std::shared_ptr<EventsSlot> events_slot_;
};

}  // namespace velunor::client::live
