#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "velunor/client/live/websocket_channel.hpp"

namespace velunor::client::live {

struct ChannelInner;

// The channel over one upgraded connection (plain or TLS): a writer half and
// a reader half, each behind a first-come lock of its own, a stop signal,
// and the recorded server close. Copies share one ChannelInner.
class DefaultWebSocketChannel final : public WebSocketChannel {
 public:
  explicit DefaultWebSocketChannel(std::shared_ptr<ChannelInner> inner) : inner_(std::move(inner)) {}

  std::string debug() const override { return "DefaultWebSocketChannel"; }
  boost::asio::awaitable<std::expected<void, error::ClientError>> send(WebSocketFrame frame) override;
  boost::asio::awaitable<std::expected<void, error::ClientError>> send_authorized(
      WebSocketFrame frame, SendAuthorization authorized) override;
  boost::asio::awaitable<std::expected<WebSocketFrame, error::ClientError>> receive() override;
  void close(std::uint16_t code) override;
  void abort() override;

 private:
  std::shared_ptr<ChannelInner> inner_;
};

}  // namespace velunor::client::live
