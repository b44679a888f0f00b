#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <memory>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/upgrade.hpp"
#include "velunor/client/live/websocket_channel.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/client/tls/handshake_gate.hpp"

namespace velunor::client::live {

using ChannelResult = std::expected<std::shared_ptr<WebSocketChannel>, error::ClientError>;

// Everything one connect task needs, owned by the task.
struct OpenTask {
  async::RuntimeHandle runtime;
  tls::ClientConfig tls;
  std::shared_ptr<const async::ClientClock> clock;
  Upgrade upgrade;
  // Keyboard-key requests read a refusal's body as an API error.
  bool read_api_errors = false;
  std::size_t max_message_bytes = 0;
};

// The connect task: resolves, connects (no-delay on), runs TLS for a secure
// origin with the gate on its certificate check, writes the upgrade request
// as it stands and reads the answer; a 101 that accepts the key becomes a
// channel on the task's runtime and clock, anything else the error of
// `refusal`. Aborting the task releases the socket.
boost::asio::awaitable<ChannelResult> open(OpenTask task, std::shared_ptr<tls::HandshakeGate> gate);

}  // namespace velunor::client::live
