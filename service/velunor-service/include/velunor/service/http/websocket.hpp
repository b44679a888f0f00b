#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "velunor/service/http/message.hpp"

namespace velunor::service::http {

// The server's side of one upgraded connection, as a session sees it. Any
// thread may call it; what it sends goes out in the order it was given.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  virtual void send_text(std::string text) = 0;
  // Sends the close frame after everything queued before it, waits briefly
  // for the client's, then ends the connection. Later sends are dropped.
  virtual void close(std::uint16_t code, std::string reason) = 0;
  // Runs the task on the connection's thread, unless the connection is over.
  virtual void post(std::function<void()> task) = 0;
  // Runs the task on the connection's thread after the delay, unless the
  // connection is over by then.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// One upgraded connection. The server calls it on the connection's thread
// only, one call at a time.
class WebSocketSession {
 public:
  virtual ~WebSocketSession() = default;
  virtual void opened(std::shared_ptr<WebSocketPeer> peer) = 0;
  virtual void text(std::string message) = 0;
  virtual void binary(std::span<const std::uint8_t> message) = 0;
  // A message over the largest one the server reads came in; the
  // connection is closed after this call.
  virtual void too_large() = 0;
  // The connection is over: closed by either side, broken, or the server
  // stopping. Nothing sent afterwards goes out.
  virtual void ended() = 0;
};

// The answer to an upgrade request: a session accepts it, otherwise the
// refusal is sent as an HTTP answer.
struct UpgradeAnswer {
  HttpAnswer refusal{404, {}};
  std::shared_ptr<WebSocketSession> session;
};

}  // namespace velunor::service::http
