#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/websocket_connector.hpp"
#include "velunor/client/tls/client_config.hpp"

namespace velunor::client::live {

// The production connector: one connect task per attempt on the core's
// runtime, TLS for "wss" with the shared client configuration, plain "ws"
// toward 127.0.0.1 only, and the request's time-out timed on the
// connector's clock. Copies share everything; nothing changes after
// construction.
class DefaultWebSocketConnector final : public WebSocketConnector {
 public:
  // The platform's TLS configuration and a system clock anchored now; the
  // TLS configuration's failure as Local(configuration).
  static std::expected<DefaultWebSocketConnector, error::ClientError> platform(async::RuntimeHandle runtime);
  // With the given TLS configuration (a test's own trust) and clock (the
  // system's when none is given); Local(configuration) without a configuration.
  static std::expected<DefaultWebSocketConnector, error::ClientError> create(
      async::RuntimeHandle runtime, tls::ClientConfig config,
      std::shared_ptr<const async::ClientClock> clock = nullptr);

  std::string debug() const override { return "DefaultWebSocketConnector"; }

  // Refused with Local(configuration) before any I/O for a zero
  // `max_message_bytes`, a zero time-out, or a request Upgrade::of refuses.
  // Then the connect task races the time-out: Transport(timeout) when the
  // time-out passes first or a late certificate verdict was refused,
  // Cancelled when the task ended abnormally, else the task's result. The
  // task is aborted when the wait ends or is abandoned.
  boost::asio::awaitable<std::expected<std::shared_ptr<WebSocketChannel>, error::ClientError>> connect(
      const SignedRequest& request, std::size_t max_message_bytes) const override;

  struct Parts;

 private:
  explicit DefaultWebSocketConnector(std::shared_ptr<const Parts> parts) : parts_(std::move(parts)) {}
  std::shared_ptr<const Parts> parts_;
};

}  // namespace velunor::client::live
