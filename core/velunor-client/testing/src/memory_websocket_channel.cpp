#include "velunor/client/testing/memory_websocket_channel.hpp"

#include <utility>

#include "velunor/async/changes.hpp"

namespace velunor::client::testing {

using error::ClientError;
using live::WebSocketFrame;

// Aborts the channel when the operation that holds it is destroyed before it
// finished, as the real channel does.
struct MemoryWebSocketChannel::Abandoned {
  MemoryWebSocketChannel* channel;
  bool finished = false;
  ~Abandoned() {
    if (!finished) channel->abort();
  }
};

void MemoryWebSocketChannel::changed() {
  version_.send(version_.borrow() + 1);
  async::test_changes().notify();
}

void MemoryWebSocketChannel::push(WebSocketFrame frame) {
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(frame));
  }
  changed();
}

void MemoryWebSocketChannel::server_close(std::uint16_t code) {
  fail_receives(ClientError::Disconnected{code, std::nullopt});
}

void MemoryWebSocketChannel::fail_receives(ClientError failure) {
  {
    std::lock_guard lock(mutex_);
    receive_failure_.emplace(std::move(failure));
  }
  changed();
}

void MemoryWebSocketChannel::stall_sends(bool stalled) {
  {
    std::lock_guard lock(mutex_);
    stall_ = stalled;
  }
  changed();
}

void MemoryWebSocketChannel::fail_sends(ClientError failure) {
  {
    std::lock_guard lock(mutex_);
    send_failure_.emplace(std::move(failure));
  }
  changed();
}

std::vector<WebSocketFrame> MemoryWebSocketChannel::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::size_t MemoryWebSocketChannel::sent_count() const {
  std::lock_guard lock(mutex_);
  return sent_.size();
}

std::size_t MemoryWebSocketChannel::stalled_sends() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

std::size_t MemoryWebSocketChannel::waiting_receives() const {
  std::lock_guard lock(mutex_);
  return receiving_;
}

std::optional<std::uint16_t> MemoryWebSocketChannel::close_code() const {
  std::lock_guard lock(mutex_);
  return close_code_;
}

std::size_t MemoryWebSocketChannel::close_calls() const {
  std::lock_guard lock(mutex_);
  return close_calls_;
}

std::size_t MemoryWebSocketChannel::abort_calls() const {
  std::lock_guard lock(mutex_);
  return abort_calls_;
}

std::vector<std::string> MemoryWebSocketChannel::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

boost::asio::awaitable<std::expected<void, ClientError>> MemoryWebSocketChannel::send(WebSocketFrame frame) {
  return send_authorized(std::move(frame), {});
}

boost::asio::awaitable<std::expected<void, ClientError>> MemoryWebSocketChannel::send_authorized(
    WebSocketFrame frame, live::SendAuthorization authorized) {
  Abandoned guard{this};
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      guard.finished = true;
      co_return std::unexpected(ClientError::cancelled());
    }
  }
  if (authorized && !authorized()) {
    guard.finished = true;
    co_return std::unexpected(ClientError::cancelled());
  }
  auto watching = version_.subscribe();
  bool counted = false;
  for (;;) {
    {
      const async::TellsOnExit tells;
      std::lock_guard lock(mutex_);
      if (stopped_ || send_failure_ || !stall_) {
        if (counted) --stalled_;
        guard.finished = true;
        if (stopped_) co_return std::unexpected(ClientError::cancelled());
        if (send_failure_) co_return std::unexpected(*send_failure_);
        sent_.push_back(std::move(frame));
        co_return std::expected<void, ClientError>();
      }
      if (!counted) {
        ++stalled_;
        counted = true;
      }
    }
    auto waiting = watching.changed();
    (void)co_await std::move(waiting);
  }
}

boost::asio::awaitable<std::expected<WebSocketFrame, ClientError>> MemoryWebSocketChannel::receive() {
  Abandoned guard{this};
  auto watching = version_.subscribe();
  bool counted = false;
  for (;;) {
    {
      const async::TellsOnExit tells;
      std::lock_guard lock(mutex_);
      if (stopped_ || !incoming_.empty() || receive_failure_) {
        if (counted) --receiving_;
        guard.finished = true;
        if (stopped_) co_return std::unexpected(ClientError::cancelled());
        if (!incoming_.empty()) {
          WebSocketFrame frame = std::move(incoming_.front());
          incoming_.pop_front();
          co_return frame;
        }
        co_return std::unexpected(*receive_failure_);
      }
      if (!counted) {
        ++receiving_;
        counted = true;
      }
    }
    auto waiting = watching.changed();
    (void)co_await std::move(waiting);
  }
}

void MemoryWebSocketChannel::close(std::uint16_t code) {
  {
    std::lock_guard lock(mutex_);
    ++close_calls_;
    if (!close_code_) close_code_ = code;
    stops_.push_back("close " + std::to_string(code));
    stopped_ = true;
  }
  changed();
}

void MemoryWebSocketChannel::abort() {
  {
    std::lock_guard lock(mutex_);
    ++abort_calls_;
    stops_.emplace_back("abort");
    stopped_ = true;
  }
  changed();
}

void MemoryWebSocketConnector::queue(std::shared_ptr<MemoryWebSocketChannel> channel) {
  std::lock_guard lock(mutex_);
  channels_.push_back(std::move(channel));
}

std::size_t MemoryWebSocketConnector::connects() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

boost::asio::awaitable<std::expected<std::shared_ptr<live::WebSocketChannel>, ClientError>>
MemoryWebSocketConnector::connect(const SignedRequest&, std::size_t) const {
  std::shared_ptr<live::WebSocketChannel> channel;
  {
    std::lock_guard lock(mutex_);
    ++connects_;
    if (channels_.empty()) co_return std::unexpected(ClientError::transport(error::TransportFailure::unavailable));
    channel = std::move(channels_.front());
    channels_.pop_front();
  }
  co_return channel;
}

}  // namespace velunor::client::testing
