// The live channel's connection: the connect task's opening handshake and
// the channel over the upgraded stream. The WebSocket client is instantiated
// once, over a stream that is either TLS or plain TCP, to keep this the one
// translation unit that compiles it.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "live/configuration_failure.hpp"
#include "live/default_websocket_channel.hpp"
#include "live/upgrade_answer.hpp"
#include "live/websocket_open.hpp"
#include "net/connecting.hpp"
#include "velunor/async/mutex.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/close_frames/close_frame_name.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::live {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using error::ClientError;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Read and write buffers of the WebSocket client.
constexpr std::size_t kBufferBytes = 131072;
// Limits of what is read of an upgrade answer: its head, and a refusal's body.
constexpr std::size_t kHeadLimit = 16384;
constexpr std::size_t kRefusalBodyLimit = 65536;
// How long the polite close waits for its close frame.
constexpr auto kCloseWait = async::Duration::from_seconds(2);

// The socket and, for a secure origin, the TLS stream over it; the clock
// bounds the end of the close handshake.
struct Link {
  Link(asio::any_io_executor strand, std::shared_ptr<const async::ClientClock> time)
      : socket(std::move(strand)), clock(std::move(time)) {}
  tcp::socket socket;
  std::optional<net::TlsStream> tls;
  std::shared_ptr<const async::ClientClock> clock;
};

// The stream under the WebSocket client: the TLS stream when there is one,
// else the socket. Because the opening handshake is read by the connector
// itself (a refusal's body must survive any header it declares), the
// client's own handshake runs on a stand-in: what it writes is kept here
// instead of being sent, and what it reads is a 101 answer to the key it
// wrote. Afterwards the bytes that followed the server's real answer are
// read first, then the stream.
class Wire {
 public:
  using executor_type = asio::any_io_executor;

  explicit Wire(Link& link) : link_(&link) {}

  executor_type get_executor() noexcept { return link_->socket.get_executor(); }
  Link& link() noexcept { return *link_; }

  void stand_in() {
    standing_in_ = true;
    written_.clear();
  }
  void go_live(std::string following) {
    standing_in_ = false;
    written_.clear();
    pending_ = std::move(following);
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& into) {
          if (standing_in_ && pending_.empty()) pending_ = stand_in_answer();
          if (!pending_.empty()) {
            const std::size_t count = asio::buffer_copy(into, asio::buffer(pending_));
            pending_.erase(0, count);
            complete(std::move(handler), count);
          } else {
            on_stream([&](auto& stream) { stream.async_read_some(into, std::move(handler)); });
          }
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& from) {
          if (standing_in_) {
            const std::size_t count = asio::buffer_size(from);
            const std::size_t start = written_.size();
            written_.resize(start + count);
            asio::buffer_copy(asio::buffer(written_.data() + start, count), from);
            complete(std::move(handler), count);
          } else {
            on_stream([&](auto& stream) { stream.async_write_some(from, std::move(handler)); });
          }
        },
        token, buffers);
  }

 private:
  // Runs `operation` on the TLS stream when there is one, else on the socket.
  template <class Operation>
  void on_stream(Operation&& operation) {
    if (link_->tls) {
      operation(*link_->tls);
    } else {
      operation(link_->socket);
    }
  }

  // Completes as the stream would: never inside the initiating call.
  template <class Handler>
  void complete(Handler handler, std::size_t count) {
    asio::post(get_executor(), beast::bind_front_handler(std::move(handler), error_code(), count));
  }

  // The answer that accepts the key in the request the client wrote.
  std::string stand_in_answer() const {
    constexpr std::string_view name = "\r\nSec-WebSocket-Key: ";
    std::string_view written = written_;
    std::string_view key;
    if (const auto at = written.find(name); at != std::string_view::npos) {
      written.remove_prefix(at + name.size());
      key = written.substr(0, written.find("\r\n"));
    }
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           accept_key(key) + "\r\n\r\n";
  }

  Link* link_;
  bool standing_in_ = false;
  std::string written_;
  std::string pending_;
};

// How the WebSocket client closes the stream after a failure.
void beast_close_socket(Wire& wire) {
  error_code ignored;
  wire.link().socket.close(ignored);
}

// The end of the stream after a close frame: the TLS close, or the wait for
// the server's end of the connection.
asio::awaitable<void> tear_down(beast::role_type role, Link& link) {
  const auto ended = [](auto handler, beast::role_type as, Link& on) {
    if (on.tls) {
      beast::async_teardown(as, *on.tls, std::move(handler));
    } else {
      websocket::async_teardown(as, on.socket, std::move(handler));
    }
  };
  auto [error] =
      co_await asio::async_initiate<decltype(use_tuple), void(error_code)>(ended, use_tuple, role, std::ref(link));
  (void)error;
}

// A server that never ends the connection is given as long as the polite
// close gives its close frame; then the socket is closed.
asio::awaitable<void> give_up_teardown(Link& link) {
  auto sleeping = link.clock->sleep(kCloseWait);
  co_await std::move(sleeping);
  error_code ignored;
  link.socket.close(ignored);
}

asio::awaitable<void> bounded_teardown(beast::role_type role, Link& link) {
  auto racing = async::race(tear_down(role, link), give_up_teardown(link));
  co_await std::move(racing);
}

// How the WebSocket client ends the stream after a close frame, sent or
// received. Whatever the teardown meets (a server that drops TCP without
// closing TLS, or one that never ends the connection) is not the channel's
// outcome: the close frame received, or the failure that made the client
// close (a message over the limit), stays the result, so the teardown always
// reports success.
template <class Handler>
void async_teardown(beast::role_type role, Wire& wire, Handler&& handler) {
  asio::co_spawn(
      wire.get_executor(), bounded_teardown(role, wire.link()),
      [done = std::forward<Handler>(handler)](const std::exception_ptr&) mutable { std::move(done)(error_code()); });
}

// One upgraded connection. Its operations run on its strand (the socket's
// executor), each as a task of its own that no caller's cancellation
// reaches: a waiting caller that stops waiting leaves the WebSocket client
// in a usable state, so that a polite close can still follow.
struct Connection {
  Connection(asio::any_io_executor strand, std::shared_ptr<const async::ClientClock> clock,
             std::size_t max_message_bytes)
      : link(std::move(strand), std::move(clock)), ws(link) {
    ws.read_message_max(max_message_bytes);
    ws.write_buffer_bytes(kBufferBytes);
    // Every wait is the caller's, on its clock.
    ws.set_option(
        websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
  }

  asio::any_io_executor strand() { return link.socket.get_executor(); }

  Link link;
  websocket::stream<Wire> ws;
};

// Runs one operation of the connection on its strand; its outcome arrives
// through the receiver (closed when it ended by an exception).
template <typename T>
async::oneshot::Receiver<T> on_strand(const std::shared_ptr<Connection>& connection, asio::awaitable<T> operation) {
  auto [sender, receiver] = async::oneshot::channel<T>();
  asio::co_spawn(connection->strand(), std::move(operation),
                 [out = std::move(sender)](const std::exception_ptr& thrown, T outcome) mutable {
                   if (!thrown) (void)out.send(std::move(outcome));
                 });
  return std::move(receiver);
}

struct ReadOutcome {
  error_code error;
  bool binary = false;
  std::string bytes;
  // The server's close frame: code (1005 for none) and reason.
  std::optional<std::pair<std::uint16_t, std::string>> close;
};

asio::awaitable<ReadOutcome> read_message(std::shared_ptr<Connection> connection) {
  ReadOutcome outcome;
  // The message lands in the frame's own bytes: one copy.
  auto buffer = asio::dynamic_buffer(outcome.bytes);
  auto [error, count] = co_await connection->ws.async_read(buffer, use_tuple);
  if (error == websocket::error::closed) {
    const websocket::close_reason& reason = connection->ws.reason();
    const auto code = static_cast<std::uint16_t>(reason.code);
    outcome.close.emplace(code == 0 ? std::uint16_t{1005} : code,
                          std::string(reason.reason.data(), reason.reason.size()));
    co_return outcome;
  }
  outcome.error = error;
  if (error) {
    outcome.bytes.clear();
  } else {
    outcome.binary = connection->ws.got_binary();
  }
  co_return outcome;
}

asio::awaitable<error_code> write_message(std::shared_ptr<Connection> connection, WebSocketFrame frame) {
  connection->ws.binary(frame.is_binary());
  auto [error, count] = co_await connection->ws.async_write(asio::buffer(frame.bytes), use_tuple);
  co_return error;
}

asio::awaitable<error_code> send_close(std::shared_ptr<Connection> connection, std::uint16_t code) {
  auto [error] = co_await connection->ws.async_close(websocket::close_reason(code), use_tuple);
  co_return error;
}

// A half of the split connection. The connection closes (without a close
// frame) once both halves are gone.
class Half {
 public:
  explicit Half(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  Half(const Half&) = delete;
  Half& operator=(const Half&) = delete;
  ~Half() {
    asio::post(connection_->strand(), [connection = connection_] {
      error_code ignored;
      connection->link.socket.shutdown(tcp::socket::shutdown_both, ignored);
      connection->link.socket.close(ignored);
    });
  }
  const std::shared_ptr<Connection>& connection() const noexcept { return connection_; }

 private:
  std::shared_ptr<Connection> connection_;
};

// Both halves share one Half object: the connection goes with the last.
using HalfRef = std::shared_ptr<Half>;
using Slot = async::Mutex<HalfRef>;

bool is_size_error(const error_code& error) {
  return error == websocket::error::message_too_big || error == websocket::error::buffer_overflow;
}

}  // namespace

// The state shared by every handle of one channel.
struct ChannelInner : std::enable_shared_from_this<ChannelInner> {
  ChannelInner(HalfRef halves, async::RuntimeHandle runtime_handle, std::shared_ptr<const async::ClientClock> time)
      : runtime(std::move(runtime_handle)), clock(std::move(time)), writer(halves), reader(std::move(halves)) {}

  // Stops the channel once: true for the call that did.
  bool stop(bool aborting) {
    {
      std::lock_guard lock(mutex);
      if (state.stopped) return false;
      state.stopped = true;
      state.aborted = aborting;
    }
    signal.send(true);
    return true;
  }

  bool stopped() const {
    std::lock_guard lock(mutex);
    return state.stopped;
  }

  bool aborted() const {
    std::lock_guard lock(mutex);
    return state.aborted;
  }

  // Completes once the channel is stopped.
  static asio::awaitable<void> stopping(std::shared_ptr<ChannelInner> inner) {
    auto watcher = inner->signal.subscribe();
    while (!watcher.borrow_and_update()) {
      auto change = watcher.changed();
      if (!co_await std::move(change)) co_return;
    }
  }

  void record_close(std::pair<std::uint16_t, std::string> close) {
    std::lock_guard lock(mutex);
    state.close = std::move(close);
  }

  // The error that describes the channel after an operation met `error`.
  ClientError failure(const std::optional<error_code>& error) const {
    std::lock_guard lock(mutex);
    if (state.close) {
      return ClientError::Disconnected{state.close->first,
                                       close_frames::from_frame(state.close->first, state.close->second)};
    }
    if (state.stopped) return ClientError::cancelled();
    if (error && is_size_error(*error)) return ClientError::protocol_violation();
    return ClientError::Disconnected{};
  }

  // Drops every half whose slot is free now.
  void release_idle() {
    for (Slot* slot : {&writer, &reader}) {
      if (auto held = slot->try_lock()) {
        HalfRef half = std::move(**held);
      }
    }
  }

  void abort() {
    if (stop(true)) release_idle();
  }

  // The polite close, in the background: the close frame (bounded by the
  // clock), then both halves go.
  static asio::awaitable<void> finish_close(std::shared_ptr<ChannelInner> inner, std::uint16_t code) {
    HalfRef half;
    {
      auto locking = inner->writer.lock();
      auto held = co_await std::move(locking);
      half = std::move(*held);
    }
    if (half) {
      auto closing = on_strand(half->connection(), send_close(half->connection(), code));
      auto bounded = async::race(closing.receive(), inner->clock->sleep(kCloseWait));
      co_await std::move(bounded);
      half.reset();
    }
    auto locking = inner->reader.lock();
    auto held = co_await std::move(locking);
    HalfRef last = std::move(*held);
  }

  async::RuntimeHandle runtime;
  std::shared_ptr<const async::ClientClock> clock;
  async::watch::Sender<bool> signal{false};
  Slot writer;
  Slot reader;

  mutable std::mutex mutex;
  struct State {
    std::optional<std::pair<std::uint16_t, std::string>> close;
    bool stopped = false;
    bool aborted = false;
  } state;
};

namespace {

// A slot held by one operation. Releasing it after an abort drops the half
// when nobody else has taken the slot meanwhile.
class Held {
 public:
  Held(std::shared_ptr<ChannelInner> inner, Slot slot, async::MutexGuard<HalfRef> guard)
      : inner_(std::move(inner)), slot_(std::move(slot)), guard_(std::move(guard)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    guard_.reset();
    if (!inner_->aborted()) return;
    if (auto again = slot_.try_lock()) {
      HalfRef half = std::move(**again);
    }
  }

  const HalfRef& half() const { return **guard_; }

 private:
  std::shared_ptr<ChannelInner> inner_;
  Slot slot_;
  std::optional<async::MutexGuard<HalfRef>> guard_;
};

// Aborts the channel when the operation that holds it ends unfinished (its
// awaiting coroutine was cancelled or destroyed after it started).
class AbortUnlessDone {
 public:
  explicit AbortUnlessDone(std::shared_ptr<ChannelInner> inner) : inner_(std::move(inner)) {}
  AbortUnlessDone(const AbortUnlessDone&) = delete;
  AbortUnlessDone& operator=(const AbortUnlessDone&) = delete;
  ~AbortUnlessDone() {
    if (inner_) inner_->abort();
  }
  void done() noexcept { inner_.reset(); }

 private:
  std::shared_ptr<ChannelInner> inner_;
};

using SendResult = std::expected<void, ClientError>;
using ReceiveResult = std::expected<WebSocketFrame, ClientError>;

// Waits for the slot, unless the channel stops first.
asio::awaitable<std::optional<async::MutexGuard<HalfRef>>> lock_unless_stopped(std::shared_ptr<ChannelInner> inner,
                                                                               Slot slot) {
  auto racing = async::race(ChannelInner::stopping(inner), slot.lock());
  auto raced = co_await std::move(racing);
  if (raced.index() == 0) co_return std::nullopt;
  co_return std::move(std::get<1>(raced));
}

asio::awaitable<SendResult> send_steps(std::shared_ptr<ChannelInner> inner, WebSocketFrame frame,
                                       SendAuthorization authorized) {
  if (frame.is_text() && !protocol::text::is_well_formed_utf8(frame.bytes)) {
    co_return std::unexpected(ClientError::local(error::LocalFailure::invalidInput));
  }
  if (inner->stopped()) co_return std::unexpected(ClientError::cancelled());
  auto locking = lock_unless_stopped(inner, inner->writer);
  auto locked = co_await std::move(locking);
  if (!locked) co_return std::unexpected(ClientError::cancelled());
  const Held held(inner, inner->writer, std::move(*locked));
  if (!held.half()) co_return std::unexpected(ClientError::cancelled());
  if (authorized && !authorized()) co_return std::unexpected(ClientError::cancelled());
  if (inner->stopped()) co_return std::unexpected(ClientError::cancelled());

  const auto connection = held.half()->connection();
  auto written = on_strand(connection, write_message(connection, std::move(frame)));
  auto racing = async::race(ChannelInner::stopping(inner), written.receive());
  auto raced = co_await std::move(racing);
  // A stop that came with the write's end counts first.
  if (raced.index() == 0 || inner->stopped()) co_return std::unexpected(ClientError::cancelled());
  const auto& outcome = std::get<1>(raced);
  if (!outcome) co_return std::unexpected(inner->failure(std::nullopt));
  if (*outcome) co_return std::unexpected(inner->failure(*outcome));
  co_return SendResult();
}

asio::awaitable<ReceiveResult> receive_steps(std::shared_ptr<ChannelInner> inner) {
  if (inner->stopped()) co_return std::unexpected(ClientError::cancelled());
  auto locking = lock_unless_stopped(inner, inner->reader);
  auto locked = co_await std::move(locking);
  if (!locked) co_return std::unexpected(ClientError::cancelled());
  const Held held(inner, inner->reader, std::move(*locked));
  if (!held.half()) co_return std::unexpected(inner->failure(std::nullopt));

  // Pings and pongs are answered and dropped by the WebSocket client; a read
  // ends with a data message, the server's close, or a failure.
  const auto connection = held.half()->connection();
  auto reading = on_strand(connection, read_message(connection));
  auto racing = async::race(ChannelInner::stopping(inner), reading.receive());
  auto raced = co_await std::move(racing);
  // A stop that came with the message counts first.
  if (raced.index() == 0 || inner->stopped()) co_return std::unexpected(ClientError::cancelled());
  auto& outcome = std::get<1>(raced);
  if (!outcome) co_return std::unexpected(inner->failure(std::nullopt));
  if (outcome->close) {
    inner->record_close(std::move(*outcome->close));
    co_return std::unexpected(inner->failure(std::nullopt));
  }
  if (outcome->error) co_return std::unexpected(inner->failure(outcome->error));
  co_return outcome->binary ? WebSocketFrame::binary(std::move(outcome->bytes))
                            : WebSocketFrame::text(std::move(outcome->bytes));
}

asio::awaitable<SendResult> guarded_send(std::shared_ptr<ChannelInner> inner, WebSocketFrame frame,
                                         SendAuthorization authorized) {
  AbortUnlessDone guard(inner);
  auto sending = send_steps(inner, std::move(frame), std::move(authorized));
  auto result = co_await std::move(sending);
  guard.done();
  co_return result;
}

asio::awaitable<ReceiveResult> guarded_receive(std::shared_ptr<ChannelInner> inner) {
  AbortUnlessDone guard(inner);
  auto receiving = receive_steps(inner);
  auto result = co_await std::move(receiving);
  guard.done();
  co_return result;
}

}  // namespace

asio::awaitable<SendResult> DefaultWebSocketChannel::send(WebSocketFrame frame) {
  return guarded_send(inner_, std::move(frame), nullptr);
}

asio::awaitable<SendResult> DefaultWebSocketChannel::send_authorized(WebSocketFrame frame,
                                                                     SendAuthorization authorized) {
  if (!authorized) authorized = [] { return false; };
  return guarded_send(inner_, std::move(frame), std::move(authorized));
}

asio::awaitable<ReceiveResult> DefaultWebSocketChannel::receive() { return guarded_receive(inner_); }

void DefaultWebSocketChannel::close(std::uint16_t code) {
  if (!inner_->stop(false)) return;
  // Nobody waits for the close: the task runs on by itself.
  (void)inner_->runtime.spawn(ChannelInner::finish_close(inner_, code));
}

void DefaultWebSocketChannel::abort() { inner_->abort(); }

// The connect task.

namespace {

// The headers the WebSocket opening handshake sets itself; a signed header
// must not repeat one.
bool repeats_handshake_header(const UpgradeRequest& request) {
  constexpr std::array<std::string_view, 5> own{"host", "connection", "upgrade", "sec-websocket-version",
                                                "sec-websocket-key"};
  std::size_t seen = 0;
  for (const auto& [name, value] : request.headers) {
    std::string lower(name);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (std::ranges::find(own, lower) != own.end()) ++seen;
  }
  return seen > own.size();
}

// Reads on until `into` holds `wanted` bytes or the stream ends.
asio::awaitable<void> read_up_to(Wire& wire, std::string& into, std::size_t wanted) {
  std::array<char, 4096> chunk{};
  while (into.size() < wanted) {
    auto [error, count] = co_await wire.async_read_some(asio::buffer(chunk), use_tuple);
    into.append(chunk.data(), std::min(count, wanted - into.size()));
    if (error) co_return;
  }
}

// The refusal's body as the refusal reader needs it: up to a declared
// length, else up to the end of the stream; not read when the declared
// length is unusable, when refusal bodies are not read, or for a redirect.
asio::awaitable<void> read_refusal_body(Wire& wire, UpgradeAnswer& answer, bool read_api_errors) {
  if (!read_api_errors || (answer.status >= 300 && answer.status <= 399)) co_return;
  std::size_t wanted = kRefusalBodyLimit;
  if (const auto header = answer.header("Content-Length")) {
    const auto declared = declared_length(*header);
    if (!declared) co_return;
    wanted = std::min(*declared, kRefusalBodyLimit);
  }
  co_await read_up_to(wire, answer.body, wanted);
}

}  // namespace

asio::awaitable<ChannelResult> open(OpenTask task, std::shared_ptr<tls::HandshakeGate> gate) {
  const Upgrade& upgrade = task.upgrade;
  if (repeats_handshake_header(upgrade.request)) {
    co_return std::unexpected(ClientError::transport(error::TransportFailure::unavailable));
  }
  const std::string port = std::to_string(upgrade.port);
  auto resolving = net::resolve(upgrade.host, port);
  const auto endpoints = co_await std::move(resolving);
  if (!endpoints) co_return std::unexpected(net::io_failure(endpoints.error()));

  auto connection =
      std::make_shared<Connection>(asio::make_strand(task.runtime.executor()), task.clock, task.max_message_bytes);
  Link& link = connection->link;
  auto connecting = net::connect(link.socket, *endpoints);
  error_code error = co_await std::move(connecting);
  if (error) co_return std::unexpected(net::io_failure(error));
  link.socket.set_option(tcp::no_delay(true), error);
  if (error) co_return std::unexpected(net::io_failure(error));

  if (upgrade.secure) {
    if (!task.tls) co_return std::unexpected(configuration_failure());
    link.tls.emplace(link.socket, *task.tls);
    auto securing = net::secure(*link.tls, upgrade.host, std::move(gate));
    auto secured = co_await std::move(securing);
    if (!secured) co_return std::unexpected(std::move(secured.error()));
  }

  // The opening handshake, on the wire exactly as the upgrade holds it.
  Wire& wire = connection->ws.next_layer();
  const protocol::Secret request = upgrade.request.serialize();
  co_await asio::async_write(wire, asio::buffer(request.view()), asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return std::unexpected(net::io_failure(error));

  std::string received;
  std::optional<std::size_t> end;
  std::array<char, 4096> chunk{};
  while (!(end = head_end(received))) {
    if (received.size() > kHeadLimit) co_return std::unexpected(refusal(HandshakeMalformed{}, false));
    auto [failed, count] = co_await wire.async_read_some(asio::buffer(chunk), use_tuple);
    received.append(chunk.data(), count);
    if (failed && !head_end(received)) co_return std::unexpected(net::io_failure(failed));
  }
  auto answer = parse_answer_head(std::string_view(received).substr(0, *end - 2));
  if (!answer) co_return std::unexpected(refusal(HandshakeMalformed{}, false));
  if (answer->status != 101) {
    answer->body = received.substr(*end);
    auto reading = read_refusal_body(wire, *answer, task.read_api_errors);
    co_await std::move(reading);
    co_return std::unexpected(refusal(std::move(*answer), task.read_api_errors));
  }
  if (!accepts(*answer, upgrade.request.header("Sec-WebSocket-Key"))) {
    co_return std::unexpected(refusal(HandshakeMalformed{}, false));
  }

  // The WebSocket client takes the upgraded stream over through its own
  // handshake on the stand-in; nothing of it reaches the server.
  wire.stand_in();
  co_await connection->ws.async_handshake(upgrade.request.header("Host"), upgrade.request.target,
                                          asio::redirect_error(asio::use_awaitable, error));
  wire.go_live(received.substr(*end));
  if (error) co_return std::unexpected(ClientError::transport(error::TransportFailure::unavailable));

  auto halves = std::make_shared<Half>(std::move(connection));
  auto inner = std::make_shared<ChannelInner>(std::move(halves), task.runtime, task.clock);
  co_return std::make_shared<DefaultWebSocketChannel>(std::move(inner));
}

}  // namespace velunor::client::live
