#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "http/failures.hpp"
#include "http/secret_request.hpp"
#include "support/running.hpp"
#include "support/skewed_clock.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace velunor::client::http {

// Readable failures: the answer or the error, never raw bytes.
void PrintTo(const SendResult& result, std::ostream* out) {
  if (result) {
    *out << *result;
  } else {
    *out << result.error();
  }
}

namespace {

namespace asio = boost::asio;
using async::Duration;
using testing::HttpReply;
using testing::Point;
using testing::TestCertificateAuthority;
using testing::TestHttpServer;

// One send running as a task of the shared runtime, so the test can drive
// the server and the clock while it waits. The shared runtime outlives every
// waiter that may still hold the send's executor.
using RunningSend = testing::Running<SendResult>;

using testing::SkewedClock;

constexpr Duration kDeadline = Duration::from_seconds(30);

class HttpTransportTest : public ::testing::Test {
 protected:
  DefaultHttpTransport transport(std::shared_ptr<const async::ClientClock> clock = nullptr) {
    auto config = tls::client_config_trusting_only(ca_.certificate_pem());
    EXPECT_TRUE(config);
    auto made = DefaultHttpTransport::create(*config, clock ? clock : clock_);
    EXPECT_TRUE(made);
    return *made;
  }

  static SignedRequest request(std::string origin, std::string path = "/v1/devices") {
    SignedRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.origin = std::move(origin);
    request.deadline = kDeadline;
    return request;
  }

  static SendResult send(const HttpTransport& transport, SignedRequest request,
                         std::shared_ptr<CorrelationCell> cell = nullptr) {
    return RunningSend(transport.send_observed(std::move(request), std::move(cell))).get();
  }

  // Runs the request against a server that stalls where `point` says, then
  // passes the deadline on the test clock once the send waits on it.
  SendResult stalled_send(const DefaultHttpTransport& sender, TestHttpServer& server, Point point) {
    HttpReply reply = HttpReply::stalling_at(point);
    reply.body = "late";  // so that an answer stalled after its headers is not complete
    server.push(reply);
    RunningSend running(sender.send(request(server.origin())));
    EXPECT_TRUE(server.wait_until_stalled());
    clock_->wait_for_sleepers();
    clock_->advance(kDeadline);
    auto result = running.get();
    server.release();
    return result;
  }

  TestCertificateAuthority ca_;
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
};

TEST_F(HttpTransportTest, SendsTheSignedRequestAndReturnsTheAnswer) {
  TestHttpServer server(ca_.issue_loopback());
  HttpReply reply = HttpReply::with_status(200, R"({"ok":true})");
  reply.headers = {{"traceresponse", "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01"},
                   {"x-railway-request-id", "edge_1-A"}};
  server.push(reply);

  auto signed_request = request(server.origin());
  signed_request.method = "POST";
  signed_request.query = "cursor=a%20b&limit=20";
  signed_request.body = protocol::Secret(R"({"name":"x"})");
  signed_request.headers = {{"x-velunor-device-nonce", protocol::Secret("n")},
                            {"authorization", protocol::Secret("Bearer t")}};
  const auto cell = std::make_shared<CorrelationCell>();
  const auto result = send(transport(), signed_request, cell);

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"ok":true})");
  EXPECT_EQ(result->correlation.trace_id->text(), "4bf92f3577b34da6a3ce929d0e0e4736");
  EXPECT_EQ(result->correlation.edge_request_id->text(), "edge_1-A");
  EXPECT_EQ(cell->get(), result->correlation);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/devices?cursor=a%20b&limit=20");
  EXPECT_EQ(requests[0].body, R"({"name":"x"})");
  std::vector<std::string> names;
  for (const auto& header : requests[0].headers) {
    if (header.name != "Host" && header.name != "Connection" && header.name != "Content-Length") {
      names.push_back(header.name + ": " + header.value);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Accept: application/json", "Content-Type: application/json",
                                             "authorization: Bearer t", "x-velunor-device-nonce: n"}));
}

TEST_F(HttpTransportTest, JudgesTheAnswerNotItsStatus) {
  TestHttpServer server(ca_.issue_loopback());
  const auto sender = transport();
  struct Case {
    const char* name;
    HttpReply reply;
    std::optional<std::size_t> body_size;  // else ProtocolViolation
  };
  const Case cases[] = {
      {"500 returned as an answer", HttpReply::with_status(500, "oops"), 4},
      {"body of exactly the limit", HttpReply::body_of_size(kBodyLimit), kBodyLimit},
      {"chunked body of exactly the limit", HttpReply::chunked_body_of_size(kBodyLimit), kBodyLimit},
      {"chunked body one byte over", HttpReply::chunked_body_of_size(kBodyLimit + 1), std::nullopt},
      {"declared length over the limit", HttpReply::body_of_size(kBodyLimit + 1), std::nullopt},
      {"302 not followed", HttpReply::redirect(server.origin() + "/elsewhere"), std::nullopt},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    const auto result = send(sender, request(server.origin()));
    if (c.body_size) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_EQ(result->body.size(), *c.body_size) << c.name;
    } else {
      EXPECT_EQ(result, std::unexpected(failures::protocol_violation())) << c.name;
    }
  }
  // The redirect was not followed: one request per case.
  EXPECT_EQ(server.requests().size(), std::size(cases));
  EXPECT_EQ(server.requests()[0].target, "/v1/devices");
}

TEST_F(HttpTransportTest, AReportsTheCorrelationOfARefusedAnswer) {
  TestHttpServer server(ca_.issue_loopback());
  HttpReply reply = HttpReply::redirect("/x");
  reply.headers.push_back({"x-railway-request-id", "edge-302"});
  server.push(reply);
  const auto cell = std::make_shared<CorrelationCell>();
  EXPECT_EQ(send(transport(), request(server.origin()), cell), std::unexpected(failures::protocol_violation()));
  EXPECT_EQ(cell->get()->edge_request_id->text(), "edge-302");
}

TEST_F(HttpTransportTest, RefusesBadRequestsBeforeSendingAnything) {
  TestHttpServer server(ca_.issue_loopback());
  const auto sender = transport();
  auto zero = request(server.origin());
  zero.deadline = Duration::zero();
  auto bad_method = request(server.origin());
  bad_method.method = "GE T";
  auto bad_header = request(server.origin());
  bad_header.headers = {{"x-bad", protocol::Secret("a\r\nInjected: 1")}};
  auto bad_header_name = request(server.origin());
  bad_header_name.headers = {{"bad name", protocol::Secret("a")}};
  auto changed_url = request(server.origin(), "/v1/./devices");
  auto plain_remote = request("http://api.example.com");
  auto websocket = request("wss://127.0.0.1:1");
  for (const auto& refused : {zero, bad_method, bad_header, bad_header_name, changed_url, plain_remote, websocket}) {
    EXPECT_EQ(send(sender, refused), std::unexpected(failures::configuration())) << refused.origin;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTransportTest, SpeaksPlainHttpOnlyToLoopback) {
  TestHttpServer server;
  server.push(HttpReply::with_status(204));
  const auto result = send(transport(), request(server.origin()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, 204);
  EXPECT_EQ(send(transport(), request("http://localhost:" + std::to_string(server.port()))),
            std::unexpected(failures::configuration()));
}

TEST_F(HttpTransportTest, RefusesCertificatesItCannotTrust) {
  const testing::TestCertificate certificates[] = {ca_.issue_wrong_host(),
                                                   TestCertificateAuthority::self_signed_loopback()};
  for (const auto& certificate : certificates) {
    TestHttpServer server(certificate);
    EXPECT_EQ(send(transport(), request(server.origin())), std::unexpected(failures::unavailable()));
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(HttpTransportTest, AServerThatBreaksOffIsUnavailable) {
  TestHttpServer server(ca_.issue_loopback());
  const auto sender = transport();
  for (const Point point : {Point::BeforeAccept, Point::BeforeReply, Point::AfterHeaders}) {
    HttpReply reply = HttpReply::dropping_at(point);
    reply.body = "never whole";
    server.push(reply);
    EXPECT_EQ(send(sender, request(server.origin())), std::unexpected(failures::unavailable()))
        << static_cast<int>(point);
  }
}

TEST_F(HttpTransportTest, TheDeadlineWinsWhereverTheServerStalls) {
  for (const Point point : {Point::BeforeAccept, Point::BeforeHandshake, Point::BeforeReply, Point::AfterHeaders}) {
    TestHttpServer server(ca_.issue_loopback());
    EXPECT_EQ(stalled_send(transport(), server, point), std::unexpected(failures::timeout()))
        << static_cast<int>(point);
  }
}

TEST_F(HttpTransportTest, OnARuntimeTheDeadlineWinsAndAnAnswerInTimeIsReturned) {
  const auto sender = transport().on_runtime(RuntimeBinding::multi_thread(testing::shared_runtime()));
  TestHttpServer server(ca_.issue_loopback());
  EXPECT_EQ(stalled_send(sender, server, Point::AfterHeaders), std::unexpected(failures::timeout()));

  server.push(HttpReply::with_status(201, "made"));
  const auto result = send(sender, request(server.origin()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, 201);
  EXPECT_EQ(result->body, "made");
}

TEST_F(HttpTransportTest, OnARuntimeALateCertificateVerdictIsRefused) {
  const auto clock = std::make_shared<SkewedClock>();
  const auto sender = transport(clock).on_runtime(RuntimeBinding::multi_thread(testing::shared_runtime()));
  TestHttpServer server(ca_.issue_loopback());
  server.push(HttpReply::stalling_at(Point::BeforeHandshake));

  RunningSend running(sender.send(request(server.origin())));
  ASSERT_TRUE(server.wait_until_stalled());
  // The deadline has passed by the time the certificate is judged, though
  // its timer has not fired: the valid certificate's verdict is dropped.
  clock->skew(kDeadline);
  server.release();
  EXPECT_EQ(running.get(), std::unexpected(failures::timeout()));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTransportTest, WithoutARuntimeTheTransportHasNoGate) {
  // The same late reading without a runtime: nothing gates the handshake and
  // the answer in time is returned.
  const auto clock = std::make_shared<SkewedClock>();
  clock->skew(kDeadline);
  TestHttpServer server(ca_.issue_loopback());
  server.push(HttpReply::with_status(200, "ok"));
  const auto result = send(transport(clock), request(server.origin()));
  ASSERT_TRUE(result) << result.error();
}

// A plain HTTP server on loopback for one connection that answers in raw
// bytes: `head` as given, then `filler` again and again (when given) until
// the client goes or `cap` bytes were written in all; then it closes. It
// counts what it could write.
class RawHttpServer {
 public:
  explicit RawHttpServer(std::string head, std::string filler = {}, std::size_t cap = 0)
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
        port_(acceptor_.local_endpoint().port()),
        thread_([this, head = std::move(head), filler = std::move(filler), cap] { serve(head, filler, cap); }) {}
  ~RawHttpServer() { join(); }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What was written once the connection ended.
  std::size_t written() {
    join();
    return written_;
  }
  // The send buffer the server asks for (the kernel doubles it).
  static constexpr int kSendBuffer = 16384;

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  void serve(const std::string& head, const std::string& filler, std::size_t cap) {
    boost::system::error_code error;
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket, error);
    if (error) return;
    socket.set_option(asio::socket_base::send_buffer_size(kSendBuffer), error);
    asio::streambuf request;
    asio::read_until(socket, request, "\r\n\r\n", error);
    if (error) return;
    written_ += asio::write(socket, asio::buffer(head), error);
    while (!error && !filler.empty() && written_ < cap) written_ += asio::write(socket, asio::buffer(filler), error);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_;
  std::size_t written_ = 0;
  std::thread thread_;
};

// What the kernel may hold between the two ends of a loopback connection
// whose reader stopped early: the writer's send buffer (set small, doubled by
// the kernel) and the reader's initial receive buffer.
std::size_t in_flight_bound() {
  std::size_t receive = 131072;
  std::ifstream sizes("/proc/sys/net/ipv4/tcp_rmem");
  std::size_t least = 0;
  if (sizes >> least >> receive) receive = std::max<std::size_t>(receive, least);
  return 2 * RawHttpServer::kSendBuffer + receive;
}

// A chunk-size line or a trailer that never ends must not grow the client by
// what the server sends: the answer is refused once the read buffer is full.
TEST_F(HttpTransportTest, AnEndlessChunkLineOrTrailerIsRefusedWithinTheReadBound) {
  // Far above what the client reads (a head and a chunk line, under 64 KiB)
  // plus what the kernel holds.
  const std::size_t bound = 65536 + in_flight_bound();
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* name;
    std::string head;
  } cases[] = {
      {"chunk extension", chunked + "1;ext="},
      {"trailer", chunked + "1\r\nx\r\n0\r\nx-trailer: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.head, std::string(4096, 'a'), 8 * bound);
    EXPECT_EQ(send(transport(), request(server.origin())), std::unexpected(failures::unavailable()));
    EXPECT_LT(server.written(), bound);
  }
}

// Interim heads are skipped and the final answer is read; a switch of
// protocols that was never asked for, or interim heads without end, are
// refused.
TEST_F(HttpTransportTest, InterimHeadsAreSkippedForTheFinalAnswer) {
  const std::string final_answer =
      "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nx-railway-request-id: edge_final\r\n\r\nbody";
  const std::string continue_head = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string hints_head =
      "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\nx-railway-request-id: edge_hint\r\n\r\n";
  std::string endless_interim;
  for (int i = 0; i < 8; ++i) endless_interim += continue_head;
  std::string most_interim;
  for (int i = 0; i < 7; ++i) most_interim += continue_head;
  const struct {
    const char* name;
    std::string answer;
    bool final_read;
  } cases[] = {
      {"100", continue_head + final_answer, true},
      {"103", hints_head + final_answer, true},
      {"100 then 103", continue_head + hints_head + final_answer, true},
      {"seven interim heads", most_interim + final_answer, true},
      {"eight interim heads", endless_interim + final_answer, false},
      {"101", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.answer);
    const auto cell = std::make_shared<CorrelationCell>();
    const auto result = send(transport(), request(server.origin()), cell);
    if (!c.final_read) {
      EXPECT_EQ(result, std::unexpected(failures::protocol_violation()));
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "body");
    // The identifiers are the final answer's.
    ASSERT_TRUE(result->correlation.edge_request_id);
    EXPECT_EQ(result->correlation.edge_request_id->text(), "edge_final");
    EXPECT_EQ(cell->get(), result->correlation);
  }
}

// How many blocks came back to `Inspecting`, and how many of them still held
// a set byte.
struct Returned {
  static inline std::size_t blocks = 0;
  static inline std::size_t dirty = 0;
};

// The standard allocator, looking at each block as it comes back.
template <class T>
struct Inspecting : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Inspecting<U>;
  };
  Inspecting() noexcept = default;
  template <class U>
  Inspecting(const Inspecting<U>&) noexcept {}
  void deallocate(T* block, std::size_t count) noexcept {
    ++Returned::blocks;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    if (std::any_of(bytes, bytes + count * sizeof(T), [](unsigned char byte) { return byte != 0; })) {
      ++Returned::dirty;
    }
    std::allocator<T>::deallocate(block, count);
  }
};

// The request as the transport holds it while sending: the token, the short
// proof headers (which a string would keep inside itself, uncleared) and the
// body leave nothing behind in any block it gives back.
TEST(HttpTransportSecrets, TheRequestHeldForSendingClearsEveryBlockItGivesBack) {
  {
    SecretRequestOn<Inspecting> message;
    message.version(11);
    message.method_string("POST");
    message.target("/v1/dictionary/phrases?q=private");
    message.set("authorization", "Bearer " + std::string(300, 't'));
    message.set("x-velunor-device-timestamp", "1714552200");
    message.set("x-velunor-device-nonce", "AAECAwQFBgcICQoLDA0ODw");
    for (int i = 0; i < 16; ++i) message.insert("x-filler-" + std::to_string(i), "v");
    message.body().assign(R"({"phrase":"what the user wrote"})");
    for (int i = 0; i < 6; ++i) message.body().append(message.body());
    message.prepare_payload();
    EXPECT_EQ(message[boost::beast::http::field::content_length], std::to_string(message.body().size()));
  }
  EXPECT_GE(Returned::blocks, 20U);
  EXPECT_EQ(Returned::dirty, 0U);
}

TEST_F(HttpTransportTest, DebugFormsHideTheBody) {
  std::ostringstream out;
  out << transport() << " " << HttpResponse{200, "secret body", {}};
  EXPECT_EQ(out.str().find("secret"), std::string::npos);
  EXPECT_NE(out.str().find("runtime: none"), std::string::npos);
}

}  // namespace
}  // namespace velunor::client::http
