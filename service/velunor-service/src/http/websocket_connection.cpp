#include "websocket_connection.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velunor::service::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

// The largest WebSocket message read: the live channel's message limit.
constexpr std::size_t kMessageLimit = 65536;
// How long the opening and the closing handshakes of a WebSocket may take.
constexpr auto kWebSocketHandshakeTime = std::chrono::seconds(5);

// The server's side of one upgraded connection. Its state is touched on the
// server's thread only; other threads reach it through posts.
class Peer final : public WebSocketPeer, public std::enable_shared_from_this<Peer> {
 public:
  Peer(asio::io_context& io, WebSocket& socket) : io_(io), socket_(socket), wake_(io) {}

  void send_text(std::string text) override {
    asio::post(io_, [self = shared_from_this(), text = std::move(text)]() mutable {
      if (self->over_ || self->closing_) return;
      self->queue_.push_back(std::move(text));
      self->wake_.cancel();
    });
  }
  void close(std::uint16_t code, std::string reason) override {
    asio::post(io_, [self = shared_from_this(), code, reason = std::move(reason)]() mutable {
      if (self->over_ || self->closing_) return;
      self->closing_ = beast::websocket::close_reason(static_cast<beast::websocket::close_code>(code), reason);
      self->wake_.cancel();
    });
  }
  void post(std::function<void()> task) override {
    asio::post(io_, [self = shared_from_this(), task = std::move(task)] {
      if (!self->over_) task();
    });
  }
  void after(std::chrono::milliseconds delay, std::function<void()> task) override {
    asio::post(io_, [self = shared_from_this(), delay, task = std::move(task)]() mutable {
      if (self->over_) return;
      auto timer = std::make_shared<asio::steady_timer>(self->io_, delay);
      // A timer left waiting would keep a stopping server's loop alive.
      std::erase_if(self->timers_, [](const std::weak_ptr<asio::steady_timer>& held) { return held.expired(); });
      self->timers_.push_back(timer);
      timer->async_wait([self, timer, task = std::move(task)](const boost::system::error_code& error) {
        if (!error && !self->over_) task();
      });
    });
  }

  // Writes what is queued, then the close frame once one is asked for;
  // returns when the close went out, a write failed, or the reader ended.
  asio::awaitable<bool> write_loop() {
    while (!over_) {
      if (!queue_.empty()) {
        const std::string text = std::move(queue_.front());
        queue_.pop_front();
        socket_.text(true);
        if (auto [error, written] = co_await socket_.async_write(asio::buffer(text), use_tuple); error) {
          co_return false;
        }
        continue;
      }
      if (closing_) {
        auto [error] = co_await socket_.async_close(*closing_, use_tuple);
        co_return !error;
      }
      wake_.expires_at(asio::steady_timer::time_point::max());
      co_await wake_.async_wait(use_tuple);
    }
    co_return true;
  }
  // Until the reader has ended.
  asio::awaitable<void> wait_reader() {
    while (!reader_done_) {
      wake_.expires_at(asio::steady_timer::time_point::max());
      co_await wake_.async_wait(use_tuple);
    }
  }
  void reader_ended() {
    reader_done_ = true;
    end();
  }
  void end() {
    over_ = true;
    wake_.cancel();
    for (const auto& held : timers_) {
      if (auto timer = held.lock()) timer->cancel();
    }
    timers_.clear();
  }

 private:
  asio::io_context& io_;
  WebSocket& socket_;
  asio::steady_timer wake_;
  std::deque<std::string> queue_;
  std::vector<std::weak_ptr<asio::steady_timer>> timers_;
  std::optional<beast::websocket::close_reason> closing_;
  bool over_ = false;
  bool reader_done_ = false;
};

// Reads whole messages, counting each one's bytes as they come: a
// message over the limit is refused once and the rest of it is read and
// dropped, so that the close the session sends can be answered.
asio::awaitable<void> read_loop(WebSocket& socket, std::shared_ptr<WebSocketSession> session) {
  beast::flat_buffer message;
  bool refused = false;
  while (true) {
    auto [error, bytes] = co_await socket.async_read_some(message, 16 * 1024, use_tuple);
    if (error) co_return;
    if (refused) {
      message.clear();
      continue;
    }
    if (message.size() > kMessageLimit) {
      refused = true;
      message.clear();
      session->too_large();
      continue;
    }
    if (!socket.is_message_done()) continue;
    const auto data = message.cdata();
    if (socket.got_text()) {
      session->text(std::string(static_cast<const char*>(data.data()), data.size()));
    } else {
      session->binary(std::span(static_cast<const std::uint8_t*>(data.data()), data.size()));
    }
    message.clear();
  }
}

}  // namespace

asio::awaitable<void> serve_websocket(asio::io_context& io, TlsStream& stream,
                                      const beast::http::request<beast::http::string_body>& request,
                                      std::shared_ptr<WebSocketSession> session, std::function<void()>& stop,
                                      const bool& stopping, std::function<void()> accepted) {
  beast::get_lowest_layer(stream).expires_never();
  WebSocket socket(stream);
  beast::websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = kWebSocketHandshakeTime;
  timeouts.idle_timeout = beast::websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  socket.set_option(timeouts);
  if (co_await accept_websocket(socket, request)) co_return;
  accepted();
  auto peer = std::make_shared<Peer>(io, socket);
  stop = [peer] { peer->close(1001, "serverShutdown"); };
  if (stopping) peer->close(1001, "serverShutdown");
  session->opened(peer);
  asio::co_spawn(io, read_loop(socket, session), [peer](std::exception_ptr) { peer->reader_ended(); });
  const bool written = co_await peer->write_loop();
  // The close handshake has its own time-out; a broken write leaves
  // nothing to wait for.
  peer->end();
  if (!written) beast::get_lowest_layer(stream).cancel();
  co_await peer->wait_reader();
  stop = nullptr;
  session->ended();
}

}  // namespace velunor::service::http
