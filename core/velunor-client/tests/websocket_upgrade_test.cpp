#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "live/upgrade_answer.hpp"
#include "support/signed_upgrade.hpp"
#include "velunor/client/live/upgrade.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::live {
namespace {

using error::ClientError;
using error::LocalFailure;
using error::TransportFailure;

const ClientError kConfiguration = ClientError::local(LocalFailure::configuration);

using ::velunor::client::testing::signed_upgrade;
using ::velunor::client::testing::upgrade_refused;

std::vector<std::string> names(const UpgradeRequest& request) {
  std::vector<std::string> out;
  for (const auto& [name, value] : request.headers) out.push_back(name);
  return out;
}

TEST(Upgrade, AskesForExactlyTheSignedTargetWithItsHeadersInOrder) {
  const auto upgrade = Upgrade::of(signed_upgrade("ws://127.0.0.1:8080"));
  ASSERT_TRUE(upgrade) << upgrade.error();
  EXPECT_EQ(upgrade->url, "ws://127.0.0.1:8080/v1/dictations/connect");
  EXPECT_FALSE(upgrade->secure);
  EXPECT_EQ(upgrade->host, "127.0.0.1");
  EXPECT_EQ(upgrade->port, 8080);
  EXPECT_EQ(upgrade->request.method, "GET");
  EXPECT_EQ(upgrade->request.target, "/v1/dictations/connect");
  EXPECT_EQ(names(upgrade->request),
            (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version", "Sec-WebSocket-Key",
                                      "Accept", "authorization", "x-velunor-device-id", "x-velunor-device-nonce",
                                      "x-velunor-device-signature", "x-velunor-device-timestamp"}));
  EXPECT_EQ(upgrade->request.header("host"), "127.0.0.1:8080");
  EXPECT_EQ(upgrade->request.header("Connection"), "Upgrade");
  EXPECT_EQ(upgrade->request.header("Upgrade"), "websocket");
  EXPECT_EQ(upgrade->request.header("Sec-WebSocket-Version"), "13");
  EXPECT_EQ(upgrade->request.header("Accept"), "application/json");
  EXPECT_EQ(upgrade->request.header("authorization"), "Bearer token");

  // Sixteen random bytes, fresh for every attempt.
  const std::string key(upgrade->request.header("Sec-WebSocket-Key"));
  const auto decoded = protocol::json::canonical::base64url_decode(key);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 16U);
  EXPECT_NE(Upgrade::of(signed_upgrade("ws://127.0.0.1:8080"))->request.header("Sec-WebSocket-Key"), key);

  const protocol::Secret serialized = upgrade->request.serialize();
  const std::string_view wire = serialized.view();
  EXPECT_TRUE(
      wire.starts_with("GET /v1/dictations/connect HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: Upgrade\r\n"));
  EXPECT_TRUE(wire.ends_with("x-velunor-device-timestamp: 1700000000\r\n\r\n"));
}

TEST(Upgrade, SecureOriginDefaultsItsPortAndKeepsTheQuery) {
  auto request = signed_upgrade("wss://live.velunor.invalid");
  request.query = "a=1&b=2";
  const auto upgrade = Upgrade::of(request);
  ASSERT_TRUE(upgrade) << upgrade.error();
  EXPECT_TRUE(upgrade->secure);
  EXPECT_EQ(upgrade->port, 443);
  EXPECT_EQ(upgrade->request.header("Host"), "live.velunor.invalid");
  EXPECT_EQ(upgrade->request.target, "/v1/dictations/connect?a=1&b=2");
}

TEST(Upgrade, TheDebugFormHidesTheSignedHeadersAndTheQuery) {
  auto request = signed_upgrade("ws://127.0.0.1:8080");
  request.query = "q=private%20words";
  const auto upgrade = Upgrade::of(request);
  ASSERT_TRUE(upgrade);
  std::ostringstream out;
  out << *upgrade;
  EXPECT_EQ(out.str().find("Bearer"), std::string::npos);
  EXPECT_EQ(out.str().find("private"), std::string::npos) << out.str();
  EXPECT_EQ(out.str(),
            "Upgrade { url: \"ws://127.0.0.1:8080/v1/dictations/connect?[REDACTED]\", secure: false, host: "
            "\"127.0.0.1\", port: 8080, request: GET /v1/dictations/connect?[REDACTED] headers: [REDACTED] }");
}

struct RefusedCase {
  const char* name;
  void (*change)(SignedRequest&);
};

TEST(Upgrade, RefusesWhatCannotBeSentAsSigned) {
  const std::vector<RefusedCase> cases = {
      {"POST", [](SignedRequest& r) { r.method = "POST"; }},
      {"lower-case get", [](SignedRequest& r) { r.method = "get"; }},
      {"a body", [](SignedRequest& r) { r.body = protocol::Secret("{}"); }},
      {"enrolment proof", [](SignedRequest& r) { r.proof_kind = SignedProofKind::enrollmentProof; }},
      {"no proof", [](SignedRequest& r) { r.proof_kind.reset(); }},
      {"the https origin", [](SignedRequest& r) { r.live_origin = r.origin; }},
      {"plain ws beyond loopback", [](SignedRequest& r) { r.live_origin = "ws://live.velunor.invalid"; }},
      {"plain ws to localhost", [](SignedRequest& r) { r.live_origin = "ws://localhost:8080"; }},
      {"no scheme separator", [](SignedRequest& r) { r.live_origin = "wss:live.velunor.invalid"; }},
      {"user information", [](SignedRequest& r) { r.live_origin = "wss://user@live.velunor.invalid"; }},
      {"a target the URL rewrites", [](SignedRequest& r) { r.path = "/v1/../dictations/connect"; }},
      {"a header value with a line break",
       [](SignedRequest& r) { r.headers["x-extra"] = protocol::Secret("a\r\nb: c"); }},
      {"a header name with a space", [](SignedRequest& r) { r.headers["x extra"] = protocol::Secret("a"); }},
  };
  for (const auto& refused : cases) {
    auto request = signed_upgrade("wss://live.velunor.invalid");
    refused.change(request);
    const auto upgrade = Upgrade::of(request);
    ASSERT_FALSE(upgrade) << refused.name;
    EXPECT_EQ(upgrade.error(), kConfiguration) << refused.name;
  }
}

TEST(Upgrade, KeyboardSignedRequestsAreAccepted) {
  auto request = signed_upgrade("wss://live.velunor.invalid");
  request.proof_kind = SignedProofKind::keyboardProof;
  EXPECT_TRUE(Upgrade::of(request));
}

TEST(UpgradeAnswer, TheAcceptKeyIsTheOpeningHandshakes) {
  EXPECT_EQ(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(UpgradeAnswer, A101AcceptsOnlyWithEveryOpeningHeader) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string good =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
  const auto answer = parse_answer_head(good);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(accepts(*answer, key));
  EXPECT_FALSE(accepts(*answer, "AAAAAAAAAAAAAAAAAAAAAA=="));
  for (
      const std::string bad : {
          "HTTP/1.0 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
          "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
          "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade",
      }) {
    const auto parsed = parse_answer_head(bad);
    ASSERT_TRUE(parsed) << bad;
    EXPECT_FALSE(accepts(*parsed, key)) << bad;
  }
  for (const std::string malformed :
       {"", "HTTP/2 101 OK", "HTTP/1.1 1O1 OK", "HTTP/1.1 101 OK\r\nno colon here", "ICY 200 OK", "HTTP/1.1 101OK"}) {
    EXPECT_FALSE(parse_answer_head(malformed)) << malformed;
  }
}

TEST(UpgradeAnswer, DeclaredLengthsFollowTheRefusalReadersRules) {
  EXPECT_EQ(declared_length("12"), 12U);
  EXPECT_EQ(declared_length(" +12\t"), 12U);
  EXPECT_EQ(declared_length("0"), 0U);
  for (const char* bad : {"", "+", "-5", "1a", "1 2", "0x10", "99999999999999999999999", "12\x01", "\xC2\xB2"}) {
    EXPECT_FALSE(declared_length(bad)) << bad;
  }
}

UpgradeAnswer answer(std::uint16_t status, std::string body = {}, std::optional<std::string> length = std::nullopt) {
  UpgradeAnswer out;
  out.status = status;
  if (length) out.headers.emplace_back("Content-Length", *length);
  out.body = std::move(body);
  return out;
}

TEST(UpgradeAnswer, RefusalsMapToTheirErrors) {
  const std::string conflict = R"({"_tag":"Conflict","reason":"duplicatePhrase"})";
  const auto api = ::velunor::client::testing::api_error(conflict);
  const auto refused = upgrade_refused;
  struct Case {
    const char* name;
    HandshakeFailure failure;
    bool keyboard;
    ClientError expected;
  };
  const std::vector<Case> cases = {
      {"I/O", HandshakeIo{false}, false, ClientError::transport(TransportFailure::unavailable)},
      {"I/O time-out", HandshakeIo{true}, false, ClientError::transport(TransportFailure::timeout)},
      {"malformed", HandshakeMalformed{}, true, ClientError::transport(TransportFailure::unavailable)},
      {"101 that did not accept", answer(101), false, ClientError::transport(TransportFailure::unavailable)},
      {"302", answer(302), false, ClientError::protocol_violation()},
      {"302 keyboard", answer(302, conflict), true, ClientError::protocol_violation()},
      {"503", answer(503), false, refused(503, true)},
      {"409", answer(409), false, refused(409, true)},
      {"401", answer(401), false, refused(401, false)},
      {"403", answer(403), false, refused(403, false)},
      {"426", answer(426), false, refused(426, false)},
      {"409 with an error body, device", answer(409, conflict), false, refused(409, true)},
      {"409 with an error body, keyboard", answer(409, conflict), true, api},
      {"the same body under 503", answer(503, conflict), true, refused(503, true)},
      {"declared length exact", answer(409, conflict, " +" + std::to_string(conflict.size())), true, api},
      {"declared length cuts trailing bytes", answer(409, conflict + "trailing", std::to_string(conflict.size())), true,
       api},
      {"declared length beyond the bytes received", answer(409, conflict, "999"), true, refused(409, true)},
      {"negative declared length", answer(409, conflict, "-5"), true, refused(409, true)},
      {"declared length with a letter", answer(409, conflict, "4a"), true, refused(409, true)},
      {"declared length zero", answer(409, conflict, "0"), true, refused(409, true)},
      {"no body", answer(409), true, refused(409, true)},
      {"a body that is not an error", answer(409, "<html>"), true, refused(409, true)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.failure, c.keyboard), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velunor::client::live
