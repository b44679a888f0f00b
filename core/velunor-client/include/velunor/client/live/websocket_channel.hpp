#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/websocket_frame.hpp"

namespace velunor::client::live {

// Asked once, while the writer is held, just before a frame is handed to the
// connection; "no" sends nothing. Called from any thread.
using SendAuthorization = std::function<bool()>;

// The live session's only view of an upgraded WebSocket connection: whole
// text and binary messages, a recorded server close frame, a polite close
// and an immediate abort. Shared between tasks; thread-safe.
//
// A send or receive whose awaiting coroutine is cancelled (destroyed) after
// it started and before it finished aborts the channel.
class WebSocketChannel {
 public:
  virtual ~WebSocketChannel() = default;

  // The bare type name; shows no state.
  virtual std::string debug() const = 0;
  virtual boost::asio::awaitable<std::expected<void, error::ClientError>> send(WebSocketFrame frame) = 0;
  virtual boost::asio::awaitable<std::expected<void, error::ClientError>> send_authorized(
      WebSocketFrame frame, SendAuthorization authorized) = 0;
  virtual boost::asio::awaitable<std::expected<WebSocketFrame, error::ClientError>> receive() = 0;
  // Stops the channel and starts the polite close with this code in the
  // background. Returns at once.
  virtual void close(std::uint16_t code) = 0;
  // Stops the channel and releases every half that is not in use. Returns at once.
  virtual void abort() = 0;

  friend std::ostream& operator<<(std::ostream& out, const WebSocketChannel& channel) { return out << channel.debug(); }
};

// Aborts the channel it guards when it goes out of scope armed; `disarm`
// hands the channel back without aborting.
class AbortOnDrop {
 public:
  explicit AbortOnDrop(std::shared_ptr<WebSocketChannel> channel) : channel_(std::move(channel)) {}
  AbortOnDrop(AbortOnDrop&& other) noexcept : channel_(std::move(other.channel_)) {}
  AbortOnDrop& operator=(AbortOnDrop&&) = delete;
  AbortOnDrop(const AbortOnDrop&) = delete;
  AbortOnDrop& operator=(const AbortOnDrop&) = delete;
  ~AbortOnDrop() {
    if (channel_) channel_->abort();
  }

  const std::shared_ptr<WebSocketChannel>& channel() const noexcept { return channel_; }
  std::shared_ptr<WebSocketChannel> disarm() && noexcept { return std::move(channel_); }

 private:
  std::shared_ptr<WebSocketChannel> channel_;
};

}  // namespace velunor::client::live
