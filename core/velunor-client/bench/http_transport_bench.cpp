// The cost of one request on loopback, split between the TLS set-up and the
// HTTP exchange: a whole HTTPS request, the same request over plain HTTP (the
// exchange alone), and a TCP connect with the TLS handshake alone.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <stdexcept>

#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/client/tls/peer_name.hpp"

namespace {

namespace asio = boost::asio;
using velunor::client::SignedRequest;
using velunor::client::http::DefaultHttpTransport;
using velunor::client::testing::TestCertificateAuthority;
using velunor::client::testing::TestHttpServer;

struct Loopback {
  Loopback()
      : https(ca.issue_loopback()),
        config(velunor::client::tls::client_config_trusting_only(ca.certificate_pem()).value()),
        transport(DefaultHttpTransport::create(config).value()) {}

  TestCertificateAuthority ca;
  TestHttpServer https;
  TestHttpServer plain;
  velunor::client::tls::ClientConfig config;
  DefaultHttpTransport transport;
};

Loopback& loopback() {
  static Loopback instance;
  return instance;
}

SignedRequest request_to(std::string origin) {
  SignedRequest request;
  request.method = "GET";
  request.path = "/v1/devices";
  request.origin = std::move(origin);
  request.deadline = velunor::async::Duration::from_seconds(30);
  request.headers = {{"authorization", velunor::protocol::Secret("Bearer token")}};
  return request;
}

void run_requests(benchmark::State& state, const std::string& origin) {
  auto& setup = loopback();
  asio::io_context io;
  for (auto _ : state) {
    auto result = asio::co_spawn(io, setup.transport.send(request_to(origin)), asio::use_future);
    io.run();
    io.restart();
    if (!result.get()) throw std::runtime_error("the loopback request failed");
  }
}

void BM_HttpsRequest(benchmark::State& state) { run_requests(state, loopback().https.origin()); }
BENCHMARK(BM_HttpsRequest)->Unit(benchmark::kMicrosecond);

void BM_PlainHttpRequest(benchmark::State& state) { run_requests(state, loopback().plain.origin()); }
BENCHMARK(BM_PlainHttpRequest)->Unit(benchmark::kMicrosecond);

asio::awaitable<void> connect_and_handshake(asio::ssl::context& context, std::uint16_t port) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
  asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, context);
  if (!velunor::client::tls::expect_peer(stream.native_handle(), "127.0.0.1")) {
    throw std::runtime_error("peer name refused");
  }
  co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
}

void BM_TlsConnectAndHandshake(benchmark::State& state) {
  auto& setup = loopback();
  asio::io_context io;
  for (auto _ : state) {
    auto done = asio::co_spawn(io, connect_and_handshake(*setup.config, setup.https.port()), asio::use_future);
    io.run();
    io.restart();
    done.get();
  }
}
BENCHMARK(BM_TlsConnectAndHandshake)->Unit(benchmark::kMicrosecond);

}  // namespace
