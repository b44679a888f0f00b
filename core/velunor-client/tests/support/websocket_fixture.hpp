#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/running.hpp"
#include "support/signed_upgrade.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"

namespace velunor::client::live::testing {

using ::velunor::client::testing::run;
using ::velunor::client::testing::Running;
using ::velunor::client::testing::shared_runtime;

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

  static SignedRequest upgrade_request(std::string live_origin, SignedProofKind kind = SignedProofKind::deviceProof) {
    return ::velunor::client::testing::signed_upgrade(std::move(live_origin), kind);
  }

  ChannelResult connect(const SignedRequest& request, std::size_t limit = kLimit,
                        std::shared_ptr<const async::ClientClock> clock = nullptr) {
    const auto made = connector(std::move(clock));
    return run(made.connect(request, limit));
  }

  // A channel to the server, which must accept.
  ChannelPtr open(const ::velunor::client::testing::TestWebSocketServer& server, std::size_t limit = kLimit,
                  std::shared_ptr<const async::ClientClock> clock = nullptr) {
    const auto request = upgrade_request(server.origin());
    auto channel = connect(request, limit, std::move(clock));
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
