#include "velunor/client/testing/test_http_server.hpp"

#include <limits>
#include <utility>

#include "server_core.hpp"

namespace velunor::client::testing {
namespace {

using namespace detail;

struct HttpProtocol {
  Responses responses;

  static const HttpReply& head(const HttpReply& reply) { return reply; }

  template <class Stream>
  asio::awaitable<std::optional<HttpReply>> serve(Stream& stream, HttpReply reply, ServerCore& core) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) co_return std::nullopt;
    if (auto answer = responses.answer(record(parser.get()), core)) reply = std::move(*answer);
    co_await answer(stream, reply, core);
    co_return std::nullopt;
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
  impl_->protocol().responses.replace(std::move(responder), core());
}

bool TestHttpServer::wait_for_requests(std::size_t count) {
  return core().wait_until([&] { return impl_->protocol().responses.requests().size() >= count; });
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  auto guard = core().lock();
  return impl_->protocol().responses.requests();
}

}  // namespace velunor::client::testing
