#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_test_support.hpp"
#include "support/skewed_clock.hpp"
#include "support/websocket_fixture.hpp"

namespace velunor::client::live::testing {
namespace {

using error::LocalFailure;
using error::TransportFailure;
using ::velunor::client::testing::Header;
using ::velunor::client::testing::HttpReply;
using ::velunor::client::testing::Point;
using ::velunor::client::testing::TestWebSocketServer;
using ::velunor::client::testing::WebSocketScript;
using ::velunor::client::testing::WebSocketSession;
using ::velunor::client::testing::WebSocketStep;

class WebSocketConnectorTest : public WebSocketFixture {
 protected:
  // A connect running against a server that stalls at `point`, once the
  // server has stalled.
  std::unique_ptr<Running<ChannelResult>> stalled_connect(TestWebSocketServer& server, Point point,
                                                          const SignedRequest& request,
                                                          std::shared_ptr<const async::ClientClock> clock = nullptr) {
    WebSocketScript script;
    script.upgrade.stall_at = point;
    server.push(script);
    auto running = std::make_unique<Running<ChannelResult>>(connector(std::move(clock)).connect(request, kLimit));
    EXPECT_TRUE(server.wait_until_stalled());
    return running;
  }
};

std::vector<std::string> header_names(const WebSocketSession& session) {
  std::vector<std::string> names;
  for (const auto& header : session.upgrade.headers) names.push_back(header.name);
  return names;
}

TEST_F(WebSocketConnectorTest, UpgradesOverTlsWithTheRequestExactlyAsSigned) {
  TestWebSocketServer server(ca_.issue_loopback());
  server.push(WebSocketScript::accepting({WebSocketStep::receive(), WebSocketStep::text("hello")}));
  const auto request = upgrade_request(server.origin());
  const auto channel = connect(request);
  ASSERT_TRUE(channel) << channel.error();
  EXPECT_EQ((*channel)->debug(), "DefaultWebSocketChannel");

  ASSERT_TRUE(send(*channel, WebSocketFrame::text("hi")));
  EXPECT_EQ(receive(*channel), WebSocketFrame::text("hello"));

  const auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1U);
  const auto& upgrade = sessions[0].upgrade;
  EXPECT_EQ(upgrade.method, "GET");
  EXPECT_EQ(upgrade.target, "/v1/dictations/connect");
  EXPECT_EQ(header_names(sessions[0]),
            (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version", "Sec-WebSocket-Key",
                                      "Accept", "authorization", "x-velunor-device-id", "x-velunor-device-nonce",
                                      "x-velunor-device-signature", "x-velunor-device-timestamp"}));
  EXPECT_EQ(upgrade.headers[0].value, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(upgrade.headers[1].value, "Upgrade");
  EXPECT_EQ(upgrade.headers[6].value, "Bearer token");
  EXPECT_EQ(sessions[0].received, (std::vector<::velunor::client::testing::WebSocketMessage>{{false, "hi"}}));
  // The certificate was checked for the address, with no server name sent.
  ASSERT_EQ(server.client_hellos().size(), 1U);
  EXPECT_EQ(server.client_hellos()[0].server_name, "");
  (*channel)->abort();
}

TEST_F(WebSocketConnectorTest, ThePlatformConnectorShowsNoState) {
  const auto platform = DefaultWebSocketConnector::platform(shared_runtime());
  ASSERT_TRUE(platform) << platform.error();
  std::ostringstream out;
  out << *platform;
  EXPECT_EQ(out.str(), "DefaultWebSocketConnector");
}

TEST_F(WebSocketConnectorTest, PlainLoopbackSendsTheHostWithItsPortAndNoTls) {
  TestWebSocketServer server;
  const auto channel = open(server);
  ASSERT_TRUE(channel);
  ASSERT_TRUE(server.wait_until([](const auto& sessions) { return sessions.size() == 1; }));
  const auto session = server.sessions()[0];
  EXPECT_EQ(session.upgrade.headers[0], (Header{"Host", "127.0.0.1:" + std::to_string(server.port())}));
  EXPECT_TRUE(server.client_hellos().empty());
  channel->close(1000);
}

TEST_F(WebSocketConnectorTest, RefusesBadArgumentsBeforeAnyNetworkActivity) {
  TestWebSocketServer server;
  const auto configuration = ClientError::local(LocalFailure::configuration);
  auto request = upgrade_request(server.origin());
  EXPECT_EQ(connect(request, 0), std::unexpected(configuration));
  request.deadline = async::Duration();
  EXPECT_EQ(connect(request), std::unexpected(configuration));
  for (auto change :
       {+[](SignedRequest& r) { r.method = "POST"; }, +[](SignedRequest& r) { r.body = protocol::Secret("x"); },
        +[](SignedRequest& r) { r.proof_kind = SignedProofKind::enrollmentProof; },
        +[](SignedRequest& r) { r.live_origin = r.origin; }}) {
    auto changed = upgrade_request(server.origin());
    change(changed);
    EXPECT_EQ(connect(changed), std::unexpected(configuration));
  }
  // A later connection is the first the server sees.
  const auto channel = open(server);
  ASSERT_TRUE(channel);
  EXPECT_EQ(server.sessions().size(), 1U);
  channel->abort();
}

HttpReply refusal_reply(unsigned status, std::string body = {}, std::optional<std::string> length = std::nullopt) {
  HttpReply reply = HttpReply::with_status(status, std::move(body));
  if (status == 302) reply.headers.push_back({"Location", "https://elsewhere.invalid/"});
  if (length) reply.headers.push_back({"Content-Length", *length});
  return reply;
}

TEST_F(WebSocketConnectorTest, RefusedUpgradesBecomeTheirErrors) {
  TestWebSocketServer server(ca_.issue_loopback());
  const std::string conflict = R"({"_tag":"Conflict","reason":"duplicatePhrase"})";
  const auto refused = ::velunor::client::testing::upgrade_refused;
  struct Case {
    const char* name;
    HttpReply reply;
    SignedProofKind kind;
    ClientError expected;
  };
  const std::vector<Case> cases = {
      {"503", refusal_reply(503), SignedProofKind::deviceProof, refused(503, true)},
      {"401", refusal_reply(401), SignedProofKind::deviceProof, refused(401, false)},
      {"302", refusal_reply(302), SignedProofKind::deviceProof, ClientError::protocol_violation()},
      {"409 error body, device", refusal_reply(409, conflict), SignedProofKind::deviceProof, refused(409, true)},
      {"409 error body, keyboard", refusal_reply(409, conflict), SignedProofKind::keyboardProof,
       ::velunor::client::testing::api_error(conflict)},
      {"503 same body, keyboard", refusal_reply(503, conflict), SignedProofKind::keyboardProof, refused(503, true)},
      {"length beyond the body", refusal_reply(409, conflict, "999"), SignedProofKind::keyboardProof,
       refused(409, true)},
      {"negative length", refusal_reply(409, conflict, "-5"), SignedProofKind::keyboardProof, refused(409, true)},
      {"length with a letter", refusal_reply(409, conflict, "4a"), SignedProofKind::keyboardProof, refused(409, true)},
  };
  for (const auto& c : cases) {
    WebSocketScript script;
    script.upgrade = c.reply;
    server.push(script);
    const auto request = upgrade_request(server.origin(), c.kind);
    const auto result = connect(request);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

TEST_F(WebSocketConnectorTest, ASignedHeaderRepeatingAnOpeningHeaderIsNeverSent) {
  TestWebSocketServer server;
  auto request = upgrade_request(server.origin());
  request.headers["sec-websocket-key"] = protocol::Secret("dGhlIHNhbXBsZSBub25jZQ==");
  EXPECT_EQ(connect(request), std::unexpected(ClientError::transport(TransportFailure::unavailable)));
  EXPECT_TRUE(server.sessions().empty());
}

TEST_F(WebSocketConnectorTest, AServerStallingAtTheUpgradeTimesOutOnTheClock) {
  TestWebSocketServer server;
  const auto request = upgrade_request(server.origin());
  const auto running = stalled_connect(server, Point::BeforeReply, request);
  clock_->wait_for_sleepers();
  clock_->advance(request.deadline);
  const auto result = running->get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::transport(TransportFailure::timeout));
  // The aborted task closed its connection: the server's answer goes nowhere.
  server.release();
  EXPECT_TRUE(server.wait_until([](const auto& sessions) { return sessions.size() == 1 && sessions[0].ended; }));
}

TEST_F(WebSocketConnectorTest, ALateCertificateVerdictEndsInATimeOut) {
  const auto clock = std::make_shared<::velunor::client::testing::SkewedClock>();
  TestWebSocketServer server(ca_.issue_loopback());
  const auto request = upgrade_request(server.origin());
  const auto running = stalled_connect(server, Point::BeforeHandshake, request, clock);
  // The deadline has passed when the certificate is judged, though its sleep
  // has not ended: the verdict is refused, the handshake fails first, and
  // the attempt still counts as timed out.
  clock->skew(request.deadline);
  server.release();
  EXPECT_EQ(running->get(), std::unexpected(ClientError::transport(TransportFailure::timeout)));
  EXPECT_TRUE(server.sessions().empty());
}

TEST_F(WebSocketConnectorTest, AbandoningTheConnectDuringTlsLeavesNothingBehind) {
  TestWebSocketServer server(ca_.issue_loopback());
  const auto request = upgrade_request(server.origin());
  const auto pending = stalled_connect(server, Point::BeforeHandshake, request);
  pending->cancel();
  EXPECT_THROW(pending->get(), boost::system::system_error);
  // The aborted task closed its socket: the server's handshake finds no client.
  server.release();
  server.push(WebSocketScript::accepting());
  const auto channel = open(server);
  ASSERT_TRUE(channel);
  EXPECT_EQ(server.sessions().size(), 1U);
  channel->abort();
}

TEST_F(WebSocketConnectorTest, AnUnreachableServerIsUnavailable) {
  std::string origin;
  {
    TestWebSocketServer gone;
    origin = gone.origin();
  }
  const auto request = upgrade_request(origin);
  const auto result = connect(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::transport(TransportFailure::unavailable));
}

TEST_F(WebSocketConnectorTest, AnUntrustedCertificateIsUnavailable) {
  TestWebSocketServer server(::velunor::client::testing::TestCertificateAuthority::self_signed_loopback());
  const auto request = upgrade_request(server.origin());
  const auto result = connect(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::transport(TransportFailure::unavailable));
}

}  // namespace
}  // namespace velunor::client::live::testing
