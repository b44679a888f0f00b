#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/gate.hpp"
#include "support/websocket_fixture.hpp"
#include "velunor/async/changes.hpp"

namespace velunor::client::live::testing {
namespace {

using close_frames::CloseFrameName;
using error::LocalFailure;
using ::velunor::client::testing::TestWebSocketServer;
using ::velunor::client::testing::WebSocketMessage;
using ::velunor::client::testing::WebSocketScript;
using ::velunor::client::testing::WebSocketSession;
using ::velunor::client::testing::WebSocketStep;

class WebSocketChannelTest : public WebSocketFixture {
 protected:
  // A channel to a plain loopback server that runs `steps`.
  ChannelPtr scripted(TestWebSocketServer& server, std::vector<WebSocketStep> steps, std::size_t limit = kLimit,
                      std::shared_ptr<const async::ClientClock> clock = nullptr) {
    server.push(WebSocketScript::accepting(std::move(steps)));
    return open(server, limit, std::move(clock));
  }

  static bool ended(TestWebSocketServer& server) {
    return server.wait_until([](const auto& sessions) { return !sessions.empty() && sessions.back().ended; });
  }

  static WebSocketSession last(TestWebSocketServer& server) { return server.sessions().back(); }

  // The server saw the connection end with no close frame from the client.
  static bool went_without_close_frame(TestWebSocketServer& server) {
    return ended(server) && !last(server).client_close_code;
  }

  // A send of more than the loopback connection holds while the server does
  // not read, started and past its authorisation (handed to the connection).
  static std::unique_ptr<Running<std::expected<void, ClientError>>> start_blocked_send(TestWebSocketServer& server,
                                                                                       const ChannelPtr& channel) {
    EXPECT_TRUE(server.wait_until_stalled());
    auto handed = std::make_shared<client::testing::Flag>();
    auto running = std::make_unique<Running<std::expected<void, ClientError>>>(
        channel->send_authorized(WebSocketFrame::binary(std::string(std::size_t{32} << 20, 'x')), [handed] {
          handed->raise();
          return true;
        }));
    handed->wait();
    return running;
  }

  // A handle on the test's clock for one channel, which sets `let_go` once
  // the client has dropped its last copy. The connector, the channel and its
  // connection each keep one, the connection until it is destroyed, its
  // socket with it.
  std::shared_ptr<const async::ClientClock> watched_clock(std::shared_ptr<std::atomic<bool>> let_go) const {
    return std::shared_ptr<const async::TestClock>(new async::TestClock(*clock_),
                                                   [let_go = std::move(let_go)](const async::TestClock* handle) {
                                                     delete handle;
                                                     let_go->store(true);
                                                     async::test_changes().notify();
                                                   });
  }

  const ClientError cancelled_ = ClientError::cancelled();
};

TEST_F(WebSocketChannelTest, CarriesTextAndBinaryMessagesBothWays) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {WebSocketStep::receive(), WebSocketStep::receive(),
                                         WebSocketStep::text("caf\xC3\xA9"), WebSocketStep::binary({"\x00\xFF", 2})});
  ASSERT_TRUE(send(channel, WebSocketFrame::text("hello")));
  ASSERT_TRUE(send(channel, WebSocketFrame::binary({"\x01\x00\x02", 3})));
  EXPECT_EQ(receive(channel), WebSocketFrame::text("caf\xC3\xA9"));
  EXPECT_EQ(receive(channel), WebSocketFrame::binary({"\x00\xFF", 2}));
  EXPECT_EQ(last(server).received,
            (std::vector<WebSocketMessage>{{false, "hello"}, {true, std::string("\x01\x00\x02", 3)}}));
  channel->close(1000);
}

TEST_F(WebSocketChannelTest, WorksOverTlsAndClosesPolitely) {
  TestWebSocketServer server(ca_.issue_loopback());
  const auto channel = scripted(server, {WebSocketStep::text("over tls")});
  EXPECT_EQ(receive(channel), WebSocketFrame::text("over tls"));
  channel->close(1000);
  ASSERT_TRUE(ended(server));
  EXPECT_EQ(last(server).client_close_code, 1000);
  EXPECT_EQ(last(server).client_close_reason, "");
}

TEST_F(WebSocketChannelTest, PingsAreAnsweredAndNeverDelivered) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {WebSocketStep::ping("are you there"), WebSocketStep::text("after")});
  EXPECT_EQ(receive(channel), WebSocketFrame::text("after"));
  channel->close(1000);
}

// The close reason stands over plain and TLS connections alike, whether the
// server answers the close handshake or drops TCP right after its close
// frame (over TLS: without closing TLS, which the client's teardown meets as
// a truncated stream).
TEST_F(WebSocketChannelTest, ServerCloseFramesAreNamedOnlyByAnExactMatch) {
  struct Case {
    std::uint16_t code;
    const char* reason;
    ClientError expected;
  };
  const std::vector<Case> cases = {
      {1008, "ContextTooLarge.total", ClientError::Disconnected{1008, CloseFrameName::contextTooLargeTotal}},
      {1000, "ContextTooLarge.total", ClientError::Disconnected{1000, std::nullopt}},
      {1003, "InvalidProtocolMessage.schemaViolation", ClientError::Disconnected{1003, CloseFrameName::binaryFrame}},
      {1008, "InvalidProtocolMessage.schemaViolation",
       ClientError::Disconnected{1008, CloseFrameName::schemaViolation}},
      {1000, "sessionEnded", ClientError::Disconnected{1000, CloseFrameName::sessionEnded}},
      // A close frame without a payload.
      {0, "", ClientError::Disconnected{1005, std::nullopt}},
  };
  for (const bool tls : {false, true}) {
    TestWebSocketServer server(tls ? std::optional(ca_.issue_loopback()) : std::nullopt);
    for (const bool dropped : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (tls ? "wss " : "ws ") << (dropped ? "dropped " : "answered ") << c.code << " " << c.reason);
        const auto channel =
            scripted(server, dropped ? std::vector{WebSocketStep::close_frame(c.code, c.reason), WebSocketStep::drop()}
                                     : std::vector{WebSocketStep::close(c.code, c.reason)});
        const auto first = receive(channel);
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(), c.expected);
        // The record stays: every later failure reports it.
        EXPECT_EQ(receive(channel), std::unexpected(c.expected));
        EXPECT_EQ(send(channel, WebSocketFrame::text("late")), std::unexpected(c.expected));
        channel->close(1000);
      }
    }
  }
}

TEST_F(WebSocketChannelTest, AMessageOverTheLimitIsAProtocolViolation) {
  constexpr std::size_t limit = 1024;
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    TestWebSocketServer server(tls ? std::optional(ca_.issue_loopback()) : std::nullopt);
    const auto channel = scripted(
        server, {WebSocketStep::text(std::string(limit, 'a')), WebSocketStep::binary(std::string(limit + 1, 'b'))},
        limit);
    EXPECT_EQ(receive(channel), WebSocketFrame::text(std::string(limit, 'a')));
    EXPECT_EQ(receive(channel), std::unexpected(ClientError::protocol_violation()));
    channel->abort();
  }
}

// After its close frame a server that keeps the connection open (no end of
// TCP or TLS) gets as long as a polite close gives it; then the receive ends
// with the close it recorded.
TEST_F(WebSocketChannelTest, AServerThatNeverEndsTheConnectionAfterItsCloseFrameIsLeftAfterTwoSeconds) {
  const ClientError expected = ClientError::Disconnected{1008, CloseFrameName::contextTooLargeTotal};
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    TestWebSocketServer server(tls ? std::optional(ca_.issue_loopback()) : std::nullopt);
    const auto channel =
        scripted(server, {WebSocketStep::close_frame(1008, "ContextTooLarge.total"), WebSocketStep::stall()});
    Running<std::expected<WebSocketFrame, ClientError>> receiving(channel->receive());
    ASSERT_TRUE(server.wait_until_stalled());
    // The close handshake's end is bounded by a sleep on the clock.
    clock_->wait_for_sleepers();
    clock_->advance(async::Duration::from_seconds(2));
    EXPECT_EQ(receiving.get(), std::unexpected(expected));
    server.release();
    channel->close(1000);
  }
}

TEST_F(WebSocketChannelTest, ALostConnectionIsADisconnectWithoutCode) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {WebSocketStep::drop()});
  EXPECT_EQ(receive(channel), std::unexpected(ClientError(ClientError::Disconnected{})));
  channel->abort();
}

TEST_F(WebSocketChannelTest, InvalidTextAndRefusedSendsWriteNothing) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {});
  EXPECT_EQ(send(channel, WebSocketFrame::text("\xFF")),
            std::unexpected(ClientError::local(LocalFailure::invalidInput)));
  EXPECT_EQ(send(channel, WebSocketFrame::text("\xED\xA0\x80")),  // an encoded surrogate
            std::unexpected(ClientError::local(LocalFailure::invalidInput)));
  std::atomic<int> asked{0};
  EXPECT_EQ(run(channel->send_authorized(WebSocketFrame::text("refused"),
                                         [&asked] {
                                           ++asked;
                                           return false;
                                         })),
            std::unexpected(cancelled_));
  EXPECT_EQ(asked.load(), 1);
  EXPECT_TRUE(run(channel->send_authorized(WebSocketFrame::binary("\xFF"), [] { return true; })));
  ASSERT_TRUE(server.wait_until([](const auto& sessions) { return sessions.back().received.size() == 1; }));
  EXPECT_EQ(last(server).received, (std::vector<WebSocketMessage>{{true, "\xFF"}}));
  channel->close(1000);
}

TEST_F(WebSocketChannelTest, AbortEndsAWaitingReceiveAndEveryLaterOperation) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {});
  Running<std::expected<WebSocketFrame, ClientError>> waiting(channel->receive());
  // The receive waits on the connection once the server is idle; abort
  // reaches it wherever it waits.
  channel->abort();
  // Closing an aborted channel sends nothing.
  channel->close(1000);
  EXPECT_EQ(waiting.get(), std::unexpected(cancelled_));
  EXPECT_EQ(send(channel, WebSocketFrame::text("after")), std::unexpected(cancelled_));
  EXPECT_EQ(receive(channel), std::unexpected(cancelled_));
  EXPECT_TRUE(went_without_close_frame(server));
}

TEST_F(WebSocketChannelTest, CloseSendsOneCloseFrameAndStopsTheChannel) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {});
  channel->close(1000);
  channel->close(1001);
  channel->abort();
  EXPECT_EQ(send(channel, WebSocketFrame::text("after")), std::unexpected(cancelled_));
  ASSERT_TRUE(ended(server));
  EXPECT_EQ(last(server).client_close_code, 1000);
  EXPECT_TRUE(last(server).received.empty());
}

TEST_F(WebSocketChannelTest, CloseWhileAReceiveWaitsStillSendsTheCloseFrame) {
  TestWebSocketServer server(ca_.issue_loopback());
  const auto channel = scripted(server, {});
  Running<std::expected<WebSocketFrame, ClientError>> waiting(channel->receive());
  channel->close(1000);
  EXPECT_EQ(waiting.get(), std::unexpected(cancelled_));
  ASSERT_TRUE(ended(server));
  EXPECT_EQ(last(server).client_close_code, 1000);
}

TEST_F(WebSocketChannelTest, DroppingAPendingReceiveAbortsTheChannel) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {});
  Running<std::expected<WebSocketFrame, ClientError>> pending(channel->receive());
  pending.cancel();
  EXPECT_THROW(pending.get(), boost::system::system_error);
  EXPECT_EQ(send(channel, WebSocketFrame::text("after")), std::unexpected(cancelled_));
  EXPECT_TRUE(went_without_close_frame(server));
}

TEST_F(WebSocketChannelTest, AbortDuringAWriteCancelsItAndDropsTheWriter) {
  TestWebSocketServer server;
  const auto channel = scripted(server, {WebSocketStep::stall()});
  auto sending = start_blocked_send(server, channel);
  channel->abort();
  EXPECT_EQ(sending->get(), std::unexpected(cancelled_));
  EXPECT_EQ(receive(channel), std::unexpected(cancelled_));
  // The connection closed once the send let go of the writer.
  server.release();
  EXPECT_TRUE(went_without_close_frame(server));
}

TEST_F(WebSocketChannelTest, ACloseFrameThatCannotBeWrittenIsGivenUpAfterTwoSeconds) {
  TestWebSocketServer server;
  const auto let_go = std::make_shared<std::atomic<bool>>(false);
  auto channel = scripted(server, {WebSocketStep::stall()}, kLimit, watched_clock(let_go));
  auto sending = start_blocked_send(server, channel);
  channel->close(1000);
  EXPECT_EQ(sending->get(), std::unexpected(cancelled_));
  // The close frame waits behind the unfinished message; the close gives it
  // two seconds by the clock, then lets the connection go.
  clock_->wait_for_sleepers();
  clock_->advance(async::Duration::from_seconds(2));
  channel.reset();
  // The connection and its socket are gone while the server still reads
  // nothing, so no close frame can follow.
  ::velunor::client::testing::wait_until([&] { return let_go->load(); });
  server.release();
  EXPECT_TRUE(went_without_close_frame(server));
}

}  // namespace
}  // namespace velunor::client::live::testing
