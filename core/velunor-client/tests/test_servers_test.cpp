#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velunor/async/safety_limit.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/client/tls/peer_name.hpp"

namespace velunor::client::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto safety_timeout = ::velunor::async::test_safety_limit;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }

// The clients below talk over bare sockets rather than Beast's timed
// stream: none of them sets a timeout (the safety limit ends a stuck run),
// and each operation over the timed stream instantiates its timers too.

// Runs a client coroutine on a thread of its own, so the test thread can
// wait for the server's stalls and release them meanwhile.
class ClientRun {
 public:
  // The client's closure is kept for as long as its coroutine may run.
  explicit ClientRun(std::function<asio::awaitable<void>()> client) : client_(std::move(client)) {
    asio::co_spawn(io_, client_(), [this](const std::exception_ptr&) { finished_ = true; });
    thread_ = std::thread([this] { io_.run_for(safety_timeout); });
  }
  // Waits for the client to end; false if only the safety timeout ended it.
  bool join() {
    thread_.join();
    return finished_;
  }
  ~ClientRun() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<asio::awaitable<void>()> client_;
  asio::io_context io_;
  bool finished_ = false;
  std::thread thread_;
};

struct Fetched {
  beast::error_code error;
  http::response<http::string_body> response;
};

template <class Stream>
asio::awaitable<void> exchange(Stream& stream, http::request<http::string_body> request, Fetched& out) {
  request.prepare_payload();
  if (auto [ec, n] = co_await http::async_write(stream, request, use_tuple); ec) {
    out.error = ec;
    co_return;
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(4 * 1024 * 1024);
  auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple);
  out.error = ec;
  out.response = parser.release();
}

http::request<http::string_body> get(const char* target) { return {http::verb::get, target, 11}; }

// One request over plain HTTP on a client thread; `meanwhile` runs on the
// test thread while the client is under way.
Fetched fetch(const LoopbackServer& server, http::request<http::string_body> request,
              const std::function<void()>& meanwhile = {}) {
  Fetched out;
  ClientRun run([&]() -> asio::awaitable<void> {
    tcp::socket stream(co_await asio::this_coro::executor);
    if (auto [ec] = co_await stream.async_connect(loopback(server.port()), use_tuple); ec) {
      out.error = ec;
      co_return;
    }
    co_await exchange(stream, std::move(request), out);
  });
  if (meanwhile) meanwhile();
  EXPECT_TRUE(run.join()) << "the client did not end";
  return out;
}

TEST(TestHttpServer, AnswersAsScriptedAndRecordsTheRequest) {
  TestHttpServer server;
  EXPECT_EQ(server.origin(), "http://127.0.0.1:" + std::to_string(server.port()));
  server.push(HttpReply::redirect("/elsewhere"));
  server.push(HttpReply::body_of_size(1'048'577));
  HttpReply failure = HttpReply::with_status(500, "oops");
  failure.headers = {{"X-Second", "2"}, {"x-first", "1"}};
  server.push(failure);

  const Fetched redirect = fetch(server, get("/a"));
  ASSERT_FALSE(redirect.error) << redirect.error.message();
  EXPECT_EQ(redirect.response.result_int(), 302u);
  EXPECT_EQ(redirect.response[http::field::location], "/elsewhere");

  const Fetched large = fetch(server, get("/b"));
  ASSERT_FALSE(large.error) << large.error.message();
  EXPECT_EQ(large.response.body().size(), 1'048'577u);

  http::request<http::string_body> post{http::verb::post, "/v1/devices?x=1", 11};
  post.insert("X-Zeta", "z");
  post.insert("x-alpha", "a");
  post.body() = "{\"k\":1}";
  const Fetched failed = fetch(server, post);
  ASSERT_FALSE(failed.error) << failed.error.message();
  EXPECT_EQ(failed.response.result_int(), 500u);
  EXPECT_EQ(failed.response.body(), "oops");
  std::vector<std::string> names;
  for (const auto& field : failed.response) names.emplace_back(field.name_string());
  EXPECT_EQ(names, (std::vector<std::string>{"X-Second", "x-first", "Content-Length"}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].target, "/v1/devices?x=1");
  EXPECT_EQ(requests[2].body, "{\"k\":1}");
  ASSERT_GE(requests[2].headers.size(), 2u);
  EXPECT_EQ(requests[2].headers[0], (Header{"X-Zeta", "z"}));
  EXPECT_EQ(requests[2].headers[1], (Header{"x-alpha", "a"}));
}

TEST(TestHttpServer, StallsWhereScriptedUntilReleased) {
  struct Case {
    Point point;
    std::size_t requests_read_while_stalled;
  };
  const Case cases[] = {
      {Point::BeforeAccept, 0},
      {Point::BeforeHandshake, 0},
      {Point::BeforeReply, 1},
      {Point::AfterHeaders, 1},
  };
  for (const auto& c : cases) {
    TestHttpServer server;
    HttpReply reply = HttpReply::stalling_at(c.point);
    reply.body = "late";
    server.push(reply);
    const Fetched fetched = fetch(server, get("/"), [&] {
      ASSERT_TRUE(server.wait_until_stalled(1));
      EXPECT_EQ(server.requests().size(), c.requests_read_while_stalled);
      server.release();
    });
    ASSERT_FALSE(fetched.error) << static_cast<int>(c.point) << ": " << fetched.error.message();
    EXPECT_EQ(fetched.response.body(), "late");
  }
}

TEST(TestHttpServer, DropsWhereScripted) {
  for (const Point point : {Point::BeforeAccept, Point::BeforeReply, Point::AfterHeaders}) {
    TestHttpServer server;
    HttpReply reply = HttpReply::dropping_at(point);
    reply.body = "never whole";
    server.push(reply);
    const Fetched fetched = fetch(server, get("/"));
    EXPECT_TRUE(fetched.error) << static_cast<int>(point);
  }
}

TEST(TestHttpServer, ServesHttpsToAClientTrustingTheTestCa) {
  TestCertificateAuthority ca;
  TestHttpServer server(ca.issue_loopback());
  EXPECT_EQ(server.origin(), "https://127.0.0.1:" + std::to_string(server.port()));
  server.push(HttpReply::with_status(200, "secure"));
  const auto config = tls::client_config_trusting_only(ca.certificate_pem());
  ASSERT_TRUE(config.has_value());
  Fetched out;
  ClientRun run([&]() -> asio::awaitable<void> {
    beast::ssl_stream<tcp::socket> stream(co_await asio::this_coro::executor, **config);
    EXPECT_TRUE(tls::expect_peer(stream.native_handle(), "127.0.0.1").has_value());
    auto [connected] = co_await beast::get_lowest_layer(stream).async_connect(loopback(server.port()), use_tuple);
    auto [handshaken] = co_await stream.async_handshake(asio::ssl::stream_base::client, use_tuple);
    out.error = connected ? connected : handshaken;
    if (!out.error) co_await exchange(stream, get("/"), out);
  });
  ASSERT_TRUE(run.join());
  ASSERT_FALSE(out.error) << out.error.message();
  EXPECT_EQ(out.response.body(), "secure");
}

// ---------------------------------------------------------------------------

struct LiveRun {
  beast::error_code handshake_error;
  http::response<http::string_body> upgrade_answer;
  std::vector<std::pair<bool, std::string>> messages;  // (binary, payload) read by the client
  beast::error_code end;
  std::optional<std::uint16_t> close_code;
  std::string close_reason;
};

// Upgrades, reads `reads` messages, sends "hi" after the first, then reads
// until the connection ends.
template <class Stream>
asio::awaitable<void> talk(websocket::stream<Stream>& ws, std::uint16_t port, LiveRun& out) {
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    request.insert("X-Second", "2");
    request.insert("x-first", "1");
  }));
  const std::string host = "127.0.0.1:" + std::to_string(port);
  if (auto [ec] = co_await ws.async_handshake(out.upgrade_answer, host, "/v1/live?x=1", use_tuple); ec) {
    out.handshake_error = ec;
    co_return;
  }
  for (bool replied = false;;) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws.async_read(buffer, use_tuple);
    if (ec) {
      out.end = ec;
      if (ws.reason().code != websocket::close_code::none) {
        out.close_code = static_cast<std::uint16_t>(ws.reason().code);
        out.close_reason.assign(ws.reason().reason.data(), ws.reason().reason.size());
      }
      co_return;
    }
    out.messages.emplace_back(ws.got_binary(), beast::buffers_to_string(buffer.data()));
    if (!replied) {
      replied = true;
      ws.text(true);
      co_await ws.async_write(asio::buffer(std::string("hi")), use_tuple);
    }
  }
}

LiveRun live(const TestWebSocketServer& server, const tls::ClientConfig& config,
             const std::function<void()>& meanwhile = {}) {
  LiveRun out;
  ClientRun run([&]() -> asio::awaitable<void> {
    const auto executor = co_await asio::this_coro::executor;
    if (!config) {
      websocket::stream<tcp::socket> ws(executor);
      co_await beast::get_lowest_layer(ws).async_connect(loopback(server.port()), use_tuple);
      co_await talk(ws, server.port(), out);
      co_return;
    }
    websocket::stream<beast::ssl_stream<tcp::socket>> ws(executor, *config);
    EXPECT_TRUE(tls::expect_peer(ws.next_layer().native_handle(), "127.0.0.1").has_value());
    co_await beast::get_lowest_layer(ws).async_connect(loopback(server.port()), use_tuple);
    co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, use_tuple);
    co_await talk(ws, server.port(), out);
  });
  if (meanwhile) meanwhile();
  EXPECT_TRUE(run.join()) << "the client did not end";
  return out;
}

TEST(TestWebSocketServer, RunsTheScriptOverWsAndWss) {
  TestCertificateAuthority ca;
  for (const bool secure : {false, true}) {
    std::optional<TestCertificate> certificate;
    tls::ClientConfig config;
    if (secure) {
      certificate = ca.issue_loopback();
      config = *tls::client_config_trusting_only(ca.certificate_pem());
    }
    TestWebSocketServer server(certificate);
    EXPECT_EQ(server.origin(), (secure ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(server.port()));
    server.push(WebSocketScript::accepting({WebSocketStep::text("hello"), WebSocketStep::receive(),
                                            WebSocketStep::binary(std::string("\x01\x00", 2)),
                                            WebSocketStep::close(4000, "done")}));
    const LiveRun run = live(server, config);
    ASSERT_FALSE(run.handshake_error) << run.handshake_error.message();
    EXPECT_EQ(run.messages,
              (std::vector<std::pair<bool, std::string>>{{false, "hello"}, {true, std::string("\x01\x00", 2)}}));
    EXPECT_EQ(run.end, websocket::error::closed);
    EXPECT_EQ(run.close_code, 4000);
    EXPECT_EQ(run.close_reason, "done");

    ASSERT_TRUE(server.wait_until(
        [](const auto& sessions) { return sessions.size() == 1 && sessions[0].client_close_code.has_value(); }));
    const WebSocketSession session = server.sessions()[0];
    EXPECT_EQ(session.upgrade.method, "GET");
    EXPECT_EQ(session.upgrade.target, "/v1/live?x=1");
    std::vector<std::string> names;
    for (const auto& header : session.upgrade.headers) names.push_back(header.name);
    const auto second = std::find(names.begin(), names.end(), "X-Second");
    ASSERT_NE(second, names.end());
    ASSERT_NE(second + 1, names.end());
    EXPECT_EQ(*(second + 1), "x-first");
    EXPECT_EQ(session.received, (std::vector<WebSocketMessage>{{false, "hi"}}));
    EXPECT_EQ(session.client_close_code, 4000);
  }
}

TEST(TestWebSocketServer, RefusesTheUpgradeWithStatusAndBody) {
  TestWebSocketServer server;
  server.push(WebSocketScript::refusing(503, "busy"));
  const LiveRun run = live(server, nullptr);
  EXPECT_EQ(run.handshake_error, websocket::error::upgrade_declined);
  EXPECT_EQ(run.upgrade_answer.result_int(), 503u);
  EXPECT_EQ(run.upgrade_answer.body(), "busy");
  EXPECT_EQ(server.sessions().size(), 1u);
}

// One origin for control calls and the live channel: a plain request goes
// to the responder and leaves the queued script to the upgrade after it.
TEST(TestWebSocketServer, AnswersPlainRequestsThroughItsResponderAndKeepsTheScriptForTheUpgrade) {
  TestWebSocketServer server;
  ScriptedControlApi api(server);
  api.answer_in_turn("POST", "/v1/bootstrap", {HttpReply::with_status(200, "policy")});
  server.push(WebSocketScript::accepting({WebSocketStep::text("scripted"), WebSocketStep::close(1000)}));

  http::request<http::string_body> bootstrap{http::verb::post, "/v1/bootstrap?x=1", 11};
  bootstrap.body() = "{}";
  const Fetched answered = fetch(server, bootstrap);
  ASSERT_FALSE(answered.error) << answered.error.message();
  EXPECT_EQ(answered.response.result_int(), 200u);
  EXPECT_EQ(answered.response.body(), "policy");
  const Fetched unrouted = fetch(server, get("/v1/elsewhere"));
  EXPECT_EQ(unrouted.response.result_int(), 404u);

  const LiveRun run = live(server, nullptr);
  ASSERT_FALSE(run.handshake_error) << run.handshake_error.message();
  EXPECT_EQ(run.messages, (std::vector<std::pair<bool, std::string>>{{false, "scripted"}}));
  EXPECT_EQ(run.close_code, 1000);

  EXPECT_EQ(api.count("POST", "/v1/bootstrap"), 1u);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].body, "{}");
  ASSERT_EQ(server.sessions().size(), 1u);
  EXPECT_EQ(server.sessions()[0].upgrade.target, "/v1/live?x=1");
}

TEST(TestWebSocketServer, StallsAndDropsWhereScripted) {
  {
    TestWebSocketServer server;
    WebSocketScript script =
        WebSocketScript::accepting({WebSocketStep::stall(), WebSocketStep::text("late"), WebSocketStep::close(1000)});
    script.upgrade.stall_at = Point::BeforeReply;
    server.push(script);
    const LiveRun run = live(server, nullptr, [&] {
      ASSERT_TRUE(server.wait_until_stalled(1));
      EXPECT_EQ(server.sessions().size(), 1u);
      server.release();  // lets both stalls pass
    });
    ASSERT_FALSE(run.handshake_error) << run.handshake_error.message();
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].second, "late");
  }
  {
    TestWebSocketServer server;
    WebSocketScript script;
    script.upgrade.drop_at = Point::BeforeReply;
    server.push(script);
    EXPECT_TRUE(live(server, nullptr).handshake_error);
  }
  {
    TestWebSocketServer server;
    server.push(WebSocketScript::accepting({WebSocketStep::text("one"), WebSocketStep::drop()}));
    const LiveRun run = live(server, nullptr);
    ASSERT_FALSE(run.handshake_error) << run.handshake_error.message();
    EXPECT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.end);
    EXPECT_NE(run.end, websocket::error::closed);
    EXPECT_FALSE(run.close_code.has_value());
  }
}

}  // namespace
}  // namespace velunor::client::testing
