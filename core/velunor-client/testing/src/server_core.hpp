#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velunor/async/changes.hpp"
#include "velunor/async/safety_limit.hpp"
#include "velunor/client/testing/server_traffic.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace velunor::client::testing::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// How long a test waits for the server before it gives up: a safety net that
// a passing run never reaches.
inline constexpr auto safety_timeout = ::velunor::async::test_safety_limit;

// What every loopback server shares: the listening socket on 127.0.0.1, the
// optional TLS side (recording each client hello), the thread that runs
// everything, the stall gate the test releases, and one lock for everything
// recorded.
class ServerCore {
 public:
  explicit ServerCore(const std::optional<TestCertificate>& certificate);
  ~ServerCore();
  ServerCore(const ServerCore&) = delete;
  ServerCore& operator=(const ServerCore&) = delete;

  // Spawns the accept loop and starts the server thread.
  void start(std::function<asio::awaitable<void>()> accept_loop);
  // Stops the thread and destroys everything that ran on it; idempotent.
  void shutdown();

  asio::io_context& io() { return runtime_->io; }
  tcp::acceptor& acceptor() { return runtime_->acceptor; }
  asio::ssl::context* tls() { return tls_ ? &*tls_ : nullptr; }
  std::uint16_t port() const noexcept { return port_; }
  std::string origin(const char* plain_scheme, const char* tls_scheme) const;

  // Runs `work` on the server thread and waits for it.
  void run_on_server(const std::function<void()>& work);

  // Counts a stall and waits until the test releases stalls.
  asio::awaitable<void> stall();
  void release();
  bool wait_until_stalled(std::size_t count);

  // Everything recorded is guarded by this lock; call changed() after a record.
  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
  void changed() {
    changed_.notify_all();
    async::test_changes().notify();
  }
  // Waits until `condition` (evaluated under the lock) holds.
  bool wait_until(const std::function<bool()>& condition);

  std::vector<ClientHello> client_hellos() const;

 private:
  struct Runtime {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::acceptor acceptor{io};
    asio::steady_timer release_timer{io, asio::steady_timer::time_point::max()};
  };
  static int on_client_hello(SSL* ssl, int* alert, void* self);

  std::unique_ptr<Runtime> runtime_;
  std::optional<asio::ssl::context> tls_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::size_t stalls_ = 0;
  std::vector<ClientHello> hellos_;
};

// The plain requests a server read and the responder that answers them. A
// replaced responder may still be answering on the server thread, and its
// captures must outlive that call: each responder counts its running calls.
class Responses {
 public:
  // Records the request; with a responder, returns its answer (asked with no
  // lock held), none without one.
  std::optional<HttpReply> answer(const RecordedRequest& request, ServerCore& core);
  // Replaces the responder and waits until the replaced one is idle.
  void replace(HttpResponding::Responder responder, ServerCore& core);
  bool responding(ServerCore& core) const;
  // Guarded by the core's lock.
  const std::vector<RecordedRequest>& requests() const { return requests_; }

 private:
  struct Answering {
    HttpResponding::Responder respond;
    std::size_t running = 0;
  };
  std::vector<RecordedRequest> requests_;  // guarded by the core's lock
  std::shared_ptr<Answering> responder_;   // guarded by the core's lock
};

// Closes the TCP connection under any stream at once, without TLS or
// WebSocket closing handshakes.
template <class Stream>
void drop(Stream& stream) {
  beast::error_code ignored;
  beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(stream).close(ignored);
}

// Ends a connection after its answer: the TLS close_notify, or a TCP FIN.
asio::awaitable<void> finish(tcp::socket& stream);
asio::awaitable<void> finish(beast::ssl_stream<tcp::socket>& stream);

RecordedRequest record(const http::request<http::string_body>& request);

// Writes a scripted answer, honouring its AfterHeaders stall and drop.
template <class Stream>
asio::awaitable<void> write_reply(Stream& stream, const HttpReply& reply, ServerCore& core) {
  http::response<http::string_body> response;
  response.version(11);
  response.result(reply.status);
  bool declares_length = false;
  for (const auto& header : reply.headers) {
    response.insert(header.name, header.value);
    declares_length = declares_length || beast::iequals(header.name, "content-length") ||
                      beast::iequals(header.name, "transfer-encoding");
  }
  response.body() = reply.body;
  if (!declares_length) response.prepare_payload();
  http::response_serializer<http::string_body> serializer{response};
  if (auto [ec, n] = co_await http::async_write_header(stream, serializer, use_tuple); ec) co_return;
  if (reply.stall_at == Point::AfterHeaders) co_await core.stall();
  if (reply.drop_at == Point::AfterHeaders) {
    drop(stream);
    co_return;
  }
  if (auto [ec, n] = co_await http::async_write(stream, serializer, use_tuple); ec) co_return;
  co_await finish(stream);
}

// Writes the answer to a request read, honouring its stalls and drops.
template <class Stream>
asio::awaitable<void> answer(Stream& stream, const HttpReply& reply, ServerCore& core) {
  if (reply.stall_at == Point::BeforeReply) co_await core.stall();
  if (reply.drop_at == Point::BeforeReply) {
    drop(stream);
    co_return;
  }
  co_await write_reply(stream, reply, core);
}

// A server whose connections follow queued scripts. `Protocol` serves one
// connection after its TCP accept and TLS handshake, and names the HttpReply
// of a script that holds its stall and drop points. A connection that did
// not use its queued script (its request was for someone else) gives it
// back to the head of the queue, for the next connection that reads a
// request.
template <class Script, class Protocol>
class ScriptedServer {
 public:
  ScriptedServer(const std::optional<TestCertificate>& certificate, Script default_script)
      : core_(certificate), default_(std::move(default_script)) {
    core_.start([this] { return accept_loop(); });
  }
  ~ScriptedServer() { core_.shutdown(); }

  // A pending accept is cancelled so that the loop reads the new head of the
  // queue before it accepts (a script may stall before accepting).
  void push(Script script) {
    core_.run_on_server([&] {
      queue_.push_back(std::move(script));
      beast::error_code ignored;
      core_.acceptor().cancel(ignored);
    });
  }

  ServerCore& core() { return core_; }
  Protocol& protocol() { return protocol_; }

 private:
  const Script& next() const { return queue_.empty() ? default_ : queue_.front(); }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      if (Protocol::head(next()).stall_at == Point::BeforeAccept) co_await core_.stall();
      auto [ec, socket] = co_await core_.acceptor().async_accept(use_tuple);
      if (ec == asio::error::operation_aborted) continue;
      if (ec) co_return;
      Script script = next();
      const bool queued = !queue_.empty();
      if (queued) queue_.pop_front();
      asio::co_spawn(core_.io(), serve(std::move(socket), std::move(script), queued), [](const std::exception_ptr&) {});
    }
  }

  asio::awaitable<void> serve(tcp::socket socket, Script script, bool queued) {
    const auto drop_at = Protocol::head(script).drop_at;
    if (drop_at == Point::BeforeAccept || drop_at == Point::BeforeHandshake) co_return;
    // Answers go out at once, as the client's own requests do: without it a
    // small answer can wait for the acknowledgement of the one before.
    beast::error_code no_delay_error;
    socket.set_option(tcp::no_delay(true), no_delay_error);
    // The bare socket, not Beast's timed stream: nothing here sets a
    // timeout (the test's safety limit ends a stuck run), and every
    // operation over the timed stream instantiates its timer machinery too.
    if (Protocol::head(script).stall_at == Point::BeforeHandshake) co_await core_.stall();
    if (asio::ssl::context* tls = core_.tls()) {
      beast::ssl_stream<tcp::socket> stream(std::move(socket), *tls);
      if (auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple); ec) {
        co_return;
      }
      give_back(co_await protocol_.serve(stream, std::move(script), core_), queued);
    } else {
      give_back(co_await protocol_.serve(socket, std::move(script), core_), queued);
    }
  }

  // The default script stays the default: only a queued one goes back.
  void give_back(std::optional<Script> unused, bool queued) {
    if (unused && queued) queue_.push_front(std::move(*unused));
  }

  ServerCore core_;
  Protocol protocol_;
  Script default_;
  std::deque<Script> queue_;  // used on the server thread only
};

}  // namespace velunor::client::testing::detail
