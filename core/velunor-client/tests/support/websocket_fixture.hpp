#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "support/signed_upgrade.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"

namespace velunor::client::live::testing {

// One runtime for every test, alive until the process ends: a finished task
// lets go of its runtime on a worker thread, after its result was delivered,
// and a woken waiter may still hold its task's executor for a moment there.
inline const async::RuntimeHandle& shared_runtime() {
  static const auto* runtime =
      new std::shared_ptr<async::CoreRuntime>(async::CoreRuntime::with_workers(2, "ws-test").value());
  return (*runtime)->handle();
}

// One operation running as a task of the shared runtime, so that the test
// can drive the server, the clock and the channel while it waits.
template <typename T>
class Running {
 public:
  explicit Running(boost::asio::awaitable<T> operation)
      : strand_(boost::asio::make_strand(shared_runtime().executor())),
        result_(boost::asio::co_spawn(strand_, std::move(operation),
                                      boost::asio::bind_cancellation_slot(cancel_.slot(), boost::asio::use_future))) {}
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (!result_.valid()) return;
    cancel();
    result_.wait();
  }

  T get() { return result_.get(); }

  // Cancels the operation as if its awaiting task were dropped; it comes
  // after the operation started.
  void cancel() {
    boost::asio::post(strand_, [this] { cancel_.emit(boost::asio::cancellation_type::terminal); });
  }

 private:
  boost::asio::any_io_executor strand_;
  boost::asio::cancellation_signal cancel_;
  std::future<T> result_;
};

template <typename T>
T run(boost::asio::awaitable<T> operation) {
  return Running<T>(std::move(operation)).get();
}

using error::ClientError;
using ChannelPtr = std::shared_ptr<WebSocketChannel>;
using ChannelResult = std::expected<ChannelPtr, ClientError>;

// A connector trusting the test's own CA, timed by a test clock.
class WebSocketFixture : public ::testing::Test {
 protected:
  static constexpr std::size_t kLimit = 65536;

  DefaultWebSocketConnector connector(std::shared_ptr<const async::ClientClock> clock = nullptr) {
    auto config = tls::client_config_trusting_only(ca_.certificate_pem());
    EXPECT_TRUE(config);
    auto made = DefaultWebSocketConnector::create(shared_runtime(), *config, clock ? clock : clock_);
    EXPECT_TRUE(made);
    return *made;
  }

  static SignedRequest upgrade_request(std::string live_origin,
                                       SignedProofKind kind = SignedProofKind::deviceProof) {
    return ::velunor::client::testing::signed_upgrade(std::move(live_origin), kind);
  }

  ChannelResult connect(const SignedRequest& request, std::size_t limit = kLimit) {
    const auto made = connector();
    return run(made.connect(request, limit));
  }

  // A channel to the server, which must accept.
  ChannelPtr open(const ::velunor::client::testing::TestWebSocketServer& server, std::size_t limit = kLimit) {
    const auto request = upgrade_request(server.origin());
    auto channel = connect(request, limit);
    EXPECT_TRUE(channel) << channel.error();
    return channel ? *channel : nullptr;
  }

  static std::expected<WebSocketFrame, ClientError> receive(const ChannelPtr& channel) {
    return run(channel->receive());
  }
  static std::expected<void, ClientError> send(const ChannelPtr& channel, WebSocketFrame frame) {
    return run(channel->send(std::move(frame)));
  }

  ::velunor::client::testing::TestCertificateAuthority ca_;
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
};

}  // namespace velunor::client::live::testing
