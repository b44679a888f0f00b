// The service under load on loopback: the bootstrap and one read
// (getPreferences), each request signed by an enrolled device as the core
// signs it (signed before the clock starts, so the signing is not timed),
// sent over eight kept-alive HTTPS connections at once. Each run is followed
// in the same benchmark by a minimal Beast HTTPS server on one thread that
// answers every request with a fixed body, on the same connections and
// requests: the floor of HTTP and TLS on this machine; and, where nginx is
// installed, by nginx answering a fixed body from one worker process,
// started on loopback for the run. Requests per second and the 50th and
// 99th percentile latencies of each, and how many times the service's rate
// each peer's is ("peer_x", "nginx_x").

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/service.hpp"
#include "signed_in_token.hpp"
#include "support/service_client.hpp"
#include "support/shown_codes.hpp"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using velunor::client::SignedRequest;
using velunor::client::operations::ControlOperation;
using Clock = std::chrono::steady_clock;
using velunor::service::testing::run;
using velunor::service::testing::TokenIdentity;

constexpr int kConnections = 8;
constexpr int kRequests = 8000;

// Keeps the signed requests the client hands it and answers each with an
// empty success, so that requests are signed without being sent.
class Keeping final : public velunor::client::http::HttpTransport {
 public:
  asio::awaitable<velunor::client::http::SendResult> send(SignedRequest request) const override {
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(request));
    co_return velunor::client::http::HttpResponse{200, "{}", {}};
  }
  asio::awaitable<velunor::client::http::SendResult> send_observed(
      SignedRequest request, std::shared_ptr<velunor::client::http::CorrelationCell>) const override {
    co_return co_await send(std::move(request));
  }
  std::vector<SignedRequest> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(kept_, {});
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<SignedRequest> kept_;
};

// The service in this process with one signed-in user and an enrolled
// device, and a client that signs as that device.
struct SignedInService {
  SignedInService() {
    velunor::service::ServiceOptions options;
    options.listen = {"127.0.0.1", 0};
    options.data_folder = folder / "data";
    options.codes = codes;
    auto started = velunor::service::Service::start(std::move(options));
    if (!started) throw std::runtime_error(started.error());
    service = std::move(*started);
    origin = "https://127.0.0.1:" + std::to_string(service->port());
    auto config = velunor::client::tls::client_config_trusting_only(service->authority_pem()).value();
    transport = std::make_shared<velunor::client::http::DefaultHttpTransport>(
        velunor::client::http::DefaultHttpTransport::create(config).value());
    const auto token =
        velunor::service::bench::signed_in_token(*runtime, *transport, origin, *codes, "load@example.org");
    auto calls = std::make_shared<std::vector<std::string>>();
    keys = std::make_shared<velunor::client::identity::SealedDeviceKeyStore>(
        std::make_shared<velunor::client::testing::InMemorySecureStore>(calls),
        std::make_shared<velunor::client::testing::InMemoryKeySigner>(calls), runtime->handle());
    real.emplace(client_over(token, transport));
    const auto name = velunor::protocol::runtime::NativeText::from_text("Desk");
    if (!run(*runtime, real->enroll_device(name, std::nullopt))) {
      throw std::runtime_error("the device was not enrolled");
    }
    signing.emplace(client_over(token, keeping));
  }
  ~SignedInService() {
    service->stop();
    runtime->shutdown_and_join();
    std::filesystem::remove_all(folder);
  }

  velunor::client::control::ControlClient client_over(
      const std::string& token, std::shared_ptr<const velunor::client::http::HttpTransport> over) {
    return velunor::client::control::ControlClient::make(
               velunor::client::config::ClientConfiguration{
                   .origin = *velunor::client::config::ApiOrigin::https(origin),
                   .agent_version = *velunor::protocol::generated::AgentVersion::make(
                       velunor::protocol::runtime::NativeText::from_text("1.2.3")),
               },
               std::make_shared<TokenIdentity>(token), keys, std::move(over),
               std::make_shared<velunor::client::ports::SystemProofFreshness>(),
               std::make_shared<velunor::async::TestClock>())
        .value();
  }

  // `count` requests of the operation, each signed with its own nonce.
  std::vector<SignedRequest> signed_requests(ControlOperation operation, int count) {
    auto target = velunor::client::control::ControlClient::target(operation).value();
    for (int i = 0; i < count; ++i) run(*runtime, signing->perform(operation, target, {}));
    return keeping->take();
  }

  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velunor-load-" + std::to_string(::getpid()));
  std::shared_ptr<velunor::async::CoreRuntime> runtime = *velunor::async::CoreRuntime::with_workers(2, "velunor-core");
  // Where the service shows the sign-in's code.
  std::shared_ptr<velunor::service::testing::ShownCodes> codes =
      std::make_shared<velunor::service::testing::ShownCodes>();
  std::unique_ptr<velunor::service::Service> service;
  std::string origin;
  std::shared_ptr<velunor::client::http::DefaultHttpTransport> transport;
  std::shared_ptr<Keeping> keeping = std::make_shared<Keeping>();
  std::shared_ptr<velunor::client::identity::SealedDeviceKeyStore> keys;
  std::optional<velunor::client::control::ControlClient> real;
  std::optional<velunor::client::control::ControlClient> signing;
};

SignedInService& signed_in() {
  static SignedInService instance;
  return instance;
}

// The peer: HTTP/1.1 on TLS on one thread, kept-alive connections, every
// request answered 200 with the same small JSON body.
class FixedBodyServer {
 public:
  FixedBodyServer() : tls_(asio::ssl::context::tls_server), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    const auto certificate = authority_.issue_loopback();
    tls_.use_certificate_chain(asio::buffer(certificate.certificate_pem));
    tls_.use_private_key(asio::buffer(certificate.private_key_pem), asio::ssl::context::pem);
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FixedBodyServer() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  const std::string& authority_pem() const { return authority_.certificate_pem(); }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(io_, answer(std::move(socket)), asio::detached);
    }
  }
  asio::awaitable<void> answer(tcp::socket socket) {
    try {
      beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), tls_);
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
      beast::flat_buffer buffer;
      for (;;) {
        bhttp::request<bhttp::string_body> request;
        co_await bhttp::async_read(stream, buffer, request, asio::use_awaitable);
        bhttp::response<bhttp::string_body> response(bhttp::status::ok, 11);
        response.set(bhttp::field::content_type, "application/json");
        response.body() = R"({"ok":true})";
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        co_await bhttp::async_write(stream, response, asio::use_awaitable);
        if (!request.keep_alive()) co_return;
      }
    } catch (const std::exception&) {
      // The load client closed the connection.
    }
  }

  velunor::client::testing::TestCertificateAuthority authority_;
  asio::io_context io_;
  asio::ssl::context tls_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

FixedBodyServer& peer() {
  static FixedBodyServer instance;
  return instance;
}

// nginx on a loopback port of its own, one worker process answering every
// request 200 with the same small JSON body over TLS; absent when nginx is
// not installed.
class NginxPeer {
 public:
  static constexpr const char* kProgram = "/usr/sbin/nginx";

  NginxPeer() {
    if (::access(kProgram, X_OK) != 0) return;
    std::filesystem::create_directories(folder_);
    const auto certificate = authority_.issue_loopback();
    std::ofstream(folder_ / "server.pem") << certificate.certificate_pem;
    std::ofstream(folder_ / "server-key.pem") << std::string(certificate.private_key_pem);
    port_ = free_port();
    const auto at = folder_.string();
    std::ofstream(folder_ / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << at << "/nginx.pid;\n"
        << "error_log " << at << "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
        << "  access_log off;\n  client_body_temp_path " << at << "/body;\n  proxy_temp_path " << at << "/proxy;\n"
        << "  fastcgi_temp_path " << at << "/fastcgi;\n  uwsgi_temp_path " << at << "/uwsgi;\n"
        << "  scgi_temp_path " << at << "/scgi;\n  keepalive_requests 1000000;\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << " ssl;\n"
        << "    ssl_certificate " << at << "/server.pem;\n    ssl_certificate_key " << at << "/server-key.pem;\n"
        << "    location / { default_type application/json; return 200 '{\"ok\":true}'; }\n  }\n}\n";
    std::vector<std::string> arguments{kProgram, "-p", at, "-c", at + "/nginx.conf", "-e", at + "/error.log"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kProgram, nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    // Ready once it accepts a connection.
    for (int tries = 0; tries < 500 && !accepts(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~NginxPeer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  bool running() const { return pid_ > 0 && accepts(); }
  std::uint16_t port() const { return port_; }
  const std::string& authority_pem() const { return authority_.certificate_pem(); }

 private:
  static std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
  }
  bool accepts() const {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect({asio::ip::make_address("127.0.0.1"), port_}, error);
    return !error;
  }

  velunor::client::testing::TestCertificateAuthority authority_;
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("velunor-nginx-" + std::to_string(::getpid()));
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

NginxPeer& nginx() {
  static NginxPeer instance;
  return instance;
}

struct LoadResult {
  double requests_per_second = 0;
  double p50_ms = 0;
  double p99_ms = 0;
};

// The requests over kConnections connections to the port, each connection
// sending its share one after another; every answer must be 200.
LoadResult load(const std::vector<SignedRequest>& requests, std::uint16_t port, const std::string& authority_pem) {
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.add_certificate_authority(asio::buffer(authority_pem));
  tls.set_verify_mode(asio::ssl::verify_peer);
  std::vector<double> latencies(requests.size());
  std::atomic<int> failures{0};
  const auto connection = [&](int index) -> asio::awaitable<void> {
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    co_await beast::get_lowest_layer(stream).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                           asio::use_awaitable);
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
    beast::flat_buffer buffer;
    for (std::size_t n = static_cast<std::size_t>(index); n < requests.size(); n += kConnections) {
      const auto& signed_request = requests[n];
      const std::string target = signed_request.path + (signed_request.query.empty() ? "" : "?" + signed_request.query);
      bhttp::request<bhttp::string_body> request(bhttp::string_to_verb(signed_request.method), target, 11);
      request.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
      for (const auto& [name, value] : signed_request.headers) request.set(name, value.view());
      request.body() = std::string(signed_request.body.view());
      request.prepare_payload();
      const auto start = Clock::now();
      co_await bhttp::async_write(stream, request, asio::use_awaitable);
      bhttp::response<bhttp::string_body> response;
      co_await bhttp::async_read(stream, buffer, response, asio::use_awaitable);
      latencies[n] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (response.result_int() != 200) ++failures;
    }
  };
  std::vector<std::future<void>> done;
  for (int index = 0; index < kConnections; ++index) {
    done.push_back(asio::co_spawn(io, connection(index), asio::use_future));
  }
  const auto start = Clock::now();
  io.run();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& one : done) one.get();
  if (failures > 0) throw std::runtime_error(std::to_string(failures.load()) + " requests were not answered 200");
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double share) { return latencies[static_cast<std::size_t>(share * (latencies.size() - 1))]; };
  return {static_cast<double>(requests.size()) / seconds, at(0.50), at(0.99)};
}

void load_beside_peer(benchmark::State& state, ControlOperation operation) {
  auto& service = signed_in();
  for (auto _ : state) {
    state.PauseTiming();
    const auto requests = service.signed_requests(operation, kRequests);
    state.ResumeTiming();
    const auto ours = load(requests, service.service->port(), service.service->authority_pem());
    state.PauseTiming();
    const auto floor = load(requests, peer().port(), peer().authority_pem());
    state.ResumeTiming();
    state.counters["ours_req/s"] = ours.requests_per_second;
    state.counters["ours_p50_ms"] = ours.p50_ms;
    state.counters["ours_p99_ms"] = ours.p99_ms;
    state.counters["peer_req/s"] = floor.requests_per_second;
    state.counters["peer_p50_ms"] = floor.p50_ms;
    state.counters["peer_p99_ms"] = floor.p99_ms;
    state.counters["peer_x"] = floor.requests_per_second / ours.requests_per_second;
    if (nginx().running()) {
      state.PauseTiming();
      const auto reference = load(requests, nginx().port(), nginx().authority_pem());
      state.ResumeTiming();
      state.counters["nginx_req/s"] = reference.requests_per_second;
      state.counters["nginx_p50_ms"] = reference.p50_ms;
      state.counters["nginx_p99_ms"] = reference.p99_ms;
      state.counters["nginx_x"] = reference.requests_per_second / ours.requests_per_second;
    }
  }
}

void BM_LoadBootstrap(benchmark::State& state) { load_beside_peer(state, ControlOperation::getBootstrap); }
BENCHMARK(BM_LoadBootstrap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadGetPreferences(benchmark::State& state) { load_beside_peer(state, ControlOperation::getPreferences); }
BENCHMARK(BM_LoadGetPreferences)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
