#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/watch.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/websocket_channel.hpp"
#include "velunor/client/live/websocket_connector.hpp"

namespace velunor::client::testing {

// A WebSocket channel in memory for tests of what runs over one: the test
// plays the server (pushes frames, closes, makes sends stall) and reads back
// what the client sent, closed and aborted. Like the real channel, a send or
// receive abandoned while it waits aborts the channel, and after a close or
// an abort every send and receive is Cancelled.
class MemoryWebSocketChannel final : public live::WebSocketChannel {
 public:
  // The server's side.
  void push(live::WebSocketFrame frame);
  void push_text(std::string text) { push(live::WebSocketFrame::text(std::move(text))); }
  // The server closes: receives after the queued frames fail with
  // Disconnected carrying the code.
  void server_close(std::uint16_t code = 1000);
  // Receives after the queued frames fail with this error.
  void fail_receives(error::ClientError failure);
  // While stalled, an authorised send waits (counted as stalled) until the
  // stall is lifted or the channel stops.
  void stall_sends(bool stalled);
  // Every authorised send fails with this error from now on.
  void fail_sends(error::ClientError failure);

  // What the client did.
  std::vector<live::WebSocketFrame> sent() const;
  std::size_t sent_count() const;
  std::size_t stalled_sends() const;
  // Receives waiting for a frame now.
  std::size_t waiting_receives() const;
  // The code of the first close, if any.
  std::optional<std::uint16_t> close_code() const;
  std::size_t close_calls() const;
  std::size_t abort_calls() const;
  // "close 1000" and "abort" in the order they came.
  std::vector<std::string> stops() const;

  std::string debug() const override { return "MemoryWebSocketChannel"; }
  boost::asio::awaitable<std::expected<void, error::ClientError>> send(live::WebSocketFrame frame) override;
  boost::asio::awaitable<std::expected<void, error::ClientError>> send_authorized(
      live::WebSocketFrame frame, live::SendAuthorization authorized) override;
  boost::asio::awaitable<std::expected<live::WebSocketFrame, error::ClientError>> receive() override;
  void close(std::uint16_t code) override;
  void abort() override;

 private:
  struct Abandoned;
  // Wakes every waiting send and receive to look again.
  void changed();

  mutable std::mutex mutex_;
  std::deque<live::WebSocketFrame> incoming_;
  std::optional<error::ClientError> receive_failure_;
  std::optional<error::ClientError> send_failure_;
  std::vector<live::WebSocketFrame> sent_;
  std::vector<std::string> stops_;
  std::optional<std::uint16_t> close_code_;
  std::size_t close_calls_ = 0;
  std::size_t abort_calls_ = 0;
  std::size_t stalled_ = 0;
  std::size_t receiving_ = 0;
  bool stall_ = false;
  bool stopped_ = false;
  async::watch::Sender<std::uint64_t> version_{0};
};

// Hands out the channels the test queued, in order; with none queued,
// Transport(unavailable).
class MemoryWebSocketConnector final : public live::WebSocketConnector {
 public:
  void queue(std::shared_ptr<MemoryWebSocketChannel> channel);
  std::size_t connects() const;

  std::string debug() const override { return "MemoryWebSocketConnector"; }
  boost::asio::awaitable<std::expected<std::shared_ptr<live::WebSocketChannel>, error::ClientError>> connect(
      const SignedRequest& request, std::size_t max_message_bytes) const override;

 private:
  mutable std::mutex mutex_;
  mutable std::deque<std::shared_ptr<MemoryWebSocketChannel>> channels_;
  mutable std::size_t connects_ = 0;
};

}  // namespace velunor::client::testing
