#include "server_core.hpp"

#include <boost/asio/post.hpp>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/tls1.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace velunor::client::testing::detail {
namespace {

std::uint16_t read_u16(const unsigned char* bytes) { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }

// Signalling values in the cipher list, not suites.
bool is_signalling_value(std::uint16_t value) { return value == 0x00FF || value == 0x5600; }

// The tests' shared runtime lives until the process ends, and its workers may
// still be closing a TLS connection a test left behind while `exit` runs.
// OpenSSL's own exit-time clean-up would free its locks under them, so a
// process that runs these servers keeps OpenSSL's state to the end; this
// must be the process's first OpenSSL call, hence the early priority.
struct KeepOpenSslToTheEnd {
  KeepOpenSslToTheEnd() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
};
__attribute__((init_priority(101))) const KeepOpenSslToTheEnd keep_openssl_to_the_end;

}  // namespace

ServerCore::ServerCore(const std::optional<TestCertificate>& certificate) : runtime_(std::make_unique<Runtime>()) {
  auto& acceptor = runtime_->acceptor;
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(loopback.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(loopback);
  acceptor.listen();
  port_ = acceptor.local_endpoint().port();
  if (certificate) {
    tls_.emplace(asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
    tls_->use_certificate_chain(asio::buffer(certificate->certificate_pem));
    tls_->use_private_key(asio::buffer(certificate->private_key_pem), asio::ssl::context::pem);
    SSL_CTX_set_client_hello_cb(tls_->native_handle(), &ServerCore::on_client_hello, this);
  }
}

ServerCore::~ServerCore() { shutdown(); }

void ServerCore::start(std::function<asio::awaitable<void>()> accept_loop) {
  asio::co_spawn(runtime_->io, accept_loop(), [](const std::exception_ptr&) {});
  thread_ = std::thread([this] { runtime_->io.run(); });
}

void ServerCore::shutdown() {
  if (!runtime_) return;
  runtime_->io.stop();
  if (thread_.joinable()) thread_.join();
  // Destroys the pending operations, and with them every coroutine frame,
  // the sockets they hold and the listening socket.
  runtime_.reset();
}

std::string ServerCore::origin(const char* plain_scheme, const char* tls_scheme) const {
  return std::string(tls_ ? tls_scheme : plain_scheme) + "://127.0.0.1:" + std::to_string(port_);
}

void ServerCore::run_on_server(const std::function<void()>& work) {
  std::promise<void> done;
  asio::post(runtime_->io, [&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

asio::awaitable<void> ServerCore::stall() {
  {
    auto guard = lock();
    if (released_) co_return;
    ++stalls_;
  }
  changed();
  // The timer never expires; release() cancels it.
  co_await runtime_->release_timer.async_wait(use_tuple);
}

void ServerCore::release() {
  {
    auto guard = lock();
    released_ = true;
  }
  asio::post(runtime_->io, [this] { runtime_->release_timer.cancel(); });
}

bool ServerCore::wait_until_stalled(std::size_t count) {
  return wait_until([&] { return stalls_ >= count; });
}

bool ServerCore::wait_until(const std::function<bool()>& condition) {
  auto guard = lock();
  return changed_.wait_for(guard, safety_timeout, condition);
}

std::vector<ClientHello> ServerCore::client_hellos() const {
  auto guard = lock();
  return hellos_;
}

int ServerCore::on_client_hello(SSL* ssl, int*, void* self) {
  ClientHello hello;
  const unsigned char* data = nullptr;
  std::size_t size = SSL_client_hello_get0_ciphers(ssl, &data);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    if (is_signalling_value(read_u16(data + i))) continue;
    if (const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, data + i)) {
      hello.cipher_suites.emplace_back(SSL_CIPHER_standard_name(cipher));
    }
  }
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &data, &size) == 1) {
    for (std::size_t i = 2; i + 1 < size; i += 2) hello.groups.push_back(read_u16(data + i));
  }
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &data, &size) == 1) {
    for (std::size_t i = 1; i + 1 < size; i += 2) hello.versions.push_back(read_u16(data + i));
  }
  hello.offers_alpn =
      SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_application_layer_protocol_negotiation, &data, &size) == 1;
  // server_name: list length (2), name type (1), name length (2), name.
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &data, &size) == 1 && size >= 5) {
    const std::size_t length = read_u16(data + 3);
    if (5 + length <= size) hello.server_name.assign(reinterpret_cast<const char*>(data + 5), length);
  }
  auto* core = static_cast<ServerCore*>(self);
  {
    auto guard = core->lock();
    core->hellos_.push_back(std::move(hello));
  }
  core->changed();
  return SSL_CLIENT_HELLO_SUCCESS;
}

asio::awaitable<void> finish(tcp::socket& stream) {
  beast::error_code ignored;
  stream.shutdown(tcp::socket::shutdown_send, ignored);
  co_return;
}

asio::awaitable<void> finish(beast::ssl_stream<tcp::socket>& stream) { co_await stream.async_shutdown(use_tuple); }

std::optional<HttpReply> Responses::answer(const RecordedRequest& request, ServerCore& core) {
  std::shared_ptr<Answering> answering;
  {
    auto guard = core.lock();
    requests_.push_back(request);
    answering = responder_;
    if (answering) ++answering->running;
  }
  core.changed();
  if (!answering) return std::nullopt;
  HttpReply reply = answering->respond(request);
  {
    auto guard = core.lock();
    --answering->running;
    answering.reset();  // the test thread that replaced it lets go last
  }
  core.changed();
  return reply;
}

void Responses::replace(HttpResponding::Responder responder, ServerCore& core) {
  std::shared_ptr<Answering> replaced;
  {
    auto guard = core.lock();
    replaced = std::exchange(responder_, std::make_shared<Answering>(Answering{std::move(responder)}));
  }
  if (replaced && !core.wait_until([&] { return replaced->running == 0; })) {
    std::fputs("A test server's replaced responder is still answering after the safety timeout\n", stderr);
    std::abort();
  }
}

bool Responses::responding(ServerCore& core) const {
  auto guard = core.lock();
  return responder_ != nullptr;
}

RecordedRequest record(const http::request<http::string_body>& request) {
  RecordedRequest recorded;
  recorded.method = std::string(request.method_string());
  recorded.target = std::string(request.target());
  for (const auto& field : request) {
    recorded.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  recorded.body = request.body();
  return recorded;
}

}  // namespace velunor::client::testing::detail
