#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <ostream>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/websocket_channel.hpp"
#include "velunor/client/signed_request.hpp"

namespace velunor::client::live {

// Opens the live dictation channel from one signed upgrade request. Shared,
// thread-safe and never changed after construction.
class WebSocketConnector {
 public:
  virtual ~WebSocketConnector() = default;

  // The bare type name; shows no state.
  virtual std::string debug() const = 0;
  // A ready channel whose incoming messages and frames are bounded by
  // `max_message_bytes`, or the failure. The request must outlive the wait.
  virtual boost::asio::awaitable<std::expected<std::shared_ptr<WebSocketChannel>, error::ClientError>> connect(
      const SignedRequest& request, std::size_t max_message_bytes) const = 0;

  friend std::ostream& operator<<(std::ostream& out, const WebSocketConnector& connector) {
    return out << connector.debug();
  }
};

}  // namespace velunor::client::live
