#include "velunor/client/testing/test_http_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "server_core.hpp"

namespace velunor::client::testing {
namespace {

using namespace detail;

// A responder and how many of its calls are running: a replaced responder
// may still be answering on the server thread, and its captures must outlive
// that call.
struct Answering {
  TestHttpServer::Responder respond;
  std::size_t running = 0;  // guarded by the core's lock
};

struct HttpProtocol {
  std::vector<RecordedRequest> requests;  // guarded by the core's lock
  std::shared_ptr<Answering> responder;   // guarded by the core's lock

  static const HttpReply& head(const HttpReply& reply) { return reply; }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream, HttpReply reply, ServerCore& core) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) co_return;
    std::shared_ptr<Answering> answering;
    RecordedRequest recorded = record(parser.get());
    {
      auto guard = core.lock();
      requests.push_back(recorded);
      answering = responder;
      if (answering) ++answering->running;
    }
    core.changed();
    if (answering) {
      reply = answering->respond(recorded);
      {
        auto guard = core.lock();
        --answering->running;
        answering.reset();  // the test thread that replaced it lets go last
      }
      core.changed();
    }
    if (reply.stall_at == Point::BeforeReply) co_await core.stall();
    if (reply.drop_at == Point::BeforeReply) {
      drop(stream);
      co_return;
    }
    co_await write_reply(stream, reply, core);
  }
};

}  // namespace

HttpReply HttpReply::with_status(unsigned status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::redirect(std::string location) {
  HttpReply reply = with_status(302);
  reply.headers.push_back({"Location", std::move(location)});
  return reply;
}

HttpReply HttpReply::body_of_size(std::size_t size) { return with_status(200, std::string(size, 'x')); }

HttpReply HttpReply::chunked_body_of_size(std::size_t size) {
  HttpReply reply = body_of_size(size);
  reply.headers.push_back({"Transfer-Encoding", "chunked"});
  return reply;
}

HttpReply HttpReply::stalling_at(Point point) {
  HttpReply reply;
  reply.stall_at = point;
  return reply;
}

HttpReply HttpReply::dropping_at(Point point) {
  HttpReply reply;
  reply.drop_at = point;
  return reply;
}

struct TestHttpServer::Impl : ScriptedServer<HttpReply, HttpProtocol> {
  using ScriptedServer::ScriptedServer;
};

TestHttpServer::TestHttpServer(std::optional<TestCertificate> certificate)
    : LoopbackServer("http", "https"), impl_(std::make_unique<Impl>(certificate, HttpReply{})) {
  bind(impl_->core());
}

TestHttpServer::~TestHttpServer() = default;

void TestHttpServer::push(HttpReply reply) { impl_->push(std::move(reply)); }

void TestHttpServer::respond_with(Responder responder) {
  std::shared_ptr<Answering> replaced;
  {
    auto guard = core().lock();
    replaced = std::exchange(impl_->protocol().responder,
                             std::make_shared<Answering>(Answering{std::move(responder)}));
  }
  // The replaced responder's captures often die right after this returns.
  if (replaced && !core().wait_until([&] { return replaced->running == 0; })) {
    std::fputs("TestHttpServer: a replaced responder is still answering after the safety timeout\n", stderr);
    std::abort();
  }
}

bool TestHttpServer::wait_for_requests(std::size_t count) {
  return core().wait_until([&] { return impl_->protocol().requests.size() >= count; });
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  auto guard = core().lock();
  return impl_->protocol().requests;
}

}  // namespace velunor::client::testing
