#include "velunor/client/http/default_http_transport.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <mutex>
#include <variant>

#include "http/failures.hpp"
#include "http/secret_request.hpp"
#include "net/connecting.hpp"
#include "net/header_syntax.hpp"
#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/race.hpp"
#include "velunor/client/tls/handshake_gate.hpp"
#include "velunor/client/url/whatwg_url.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::client::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// The configured client: the TLS configuration used as it is, and the clock
// of every deadline. Nothing else is kept between requests: no pool, no idle
// connection, no proxy.
struct DefaultHttpTransport::Client {
  tls::ClientConfig tls;
  std::shared_ptr<const async::ClientClock> clock;
};

}  // namespace velunor::client::http

namespace velunor::client::http {
namespace {

// Closes an exchange's connection from outside once its deadline has passed,
// so that no read or handshake outlives the deadline, whatever the stream
// does with a cancellation request. The close runs on the exchange's own
// executor, never concurrently with it.
class Cutoff {
 public:
  // Registers the connection to close; false when the cut already happened.
  bool is_cut() {
    std::lock_guard lock(mutex_);
    return cut_;
  }

  bool arm(asio::any_io_executor executor, std::weak_ptr<tcp::socket> socket) {
    std::lock_guard lock(mutex_);
    if (cut_) return false;
    executor_ = std::move(executor);
    socket_ = std::move(socket);
    return true;
  }

  void cut() {
    std::lock_guard lock(mutex_);
    if (cut_) return;
    cut_ = true;
    if (!executor_) return;
    asio::post(*executor_, [socket = socket_] {
      if (auto open = socket.lock()) {
        boost::system::error_code ignored;
        open->close(ignored);
      }
    });
  }

 private:
  std::mutex mutex_;
  bool cut_ = false;
  std::optional<asio::any_io_executor> executor_;
  std::weak_ptr<tcp::socket> socket_;
};

// Everything one exchange needs, shared by the exchange and its caller.
struct Exchange {
  bool tls = true;
  std::string host;  // as the URL serialises it ("[...]" for IPv6)
  std::string port;
  SecretRequest request;
  tls::ClientConfig tls_config;
  std::shared_ptr<tls::HandshakeGate> gate;
  std::shared_ptr<CorrelationCell> cell;
  Cutoff cutoff;
};

using Result = SendResult;

// An answer header's value is used only when it is visible ASCII or tab.
std::optional<std::string_view> visible_header(const bhttp::fields& fields, std::string_view name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  const std::string_view value(found->value().data(), found->value().size());
  if (!net::is_visible(value)) return std::nullopt;
  return value;
}

// Builds the exchange of a request, or the Local(configuration) refusal.
std::expected<std::shared_ptr<Exchange>, ClientError> prepare(const DefaultHttpTransport::Client& client,
                                                              const SignedRequest& request,
                                                              std::shared_ptr<CorrelationCell> cell) {
  auto text = default_http_transport::exact_url(request.origin, request.path, request.query);
  if (!text) return std::unexpected(std::move(text.error()));
  const auto url = url::parse(*text);
  if (!url) return std::unexpected(failures::configuration());
  // Plain HTTP only toward the loopback address, where tests serve it.
  const bool tls = url->scheme == "https";
  if (!tls && !(url->scheme == "http" && url->host == "127.0.0.1")) {
    return std::unexpected(failures::configuration());
  }
  if (!url->username.empty() || !url->password.empty()) return std::unexpected(failures::configuration());
  if (!net::is_token(request.method)) return std::unexpected(failures::configuration());

  auto exchange = std::make_shared<Exchange>();
  exchange->tls = tls;
  exchange->host = url->host;
  exchange->port = std::to_string(url->port.value_or(url->default_port()));
  exchange->tls_config = client.tls;
  exchange->cell = std::move(cell);

  auto& message = exchange->request;
  message.version(11);
  message.method_string(request.method);
  message.target(url->query ? url->path + "?" + *url->query : url->path);
  message.set(bhttp::field::host, url->port ? url->host + ":" + exchange->port : url->host);
  message.set(bhttp::field::accept, "application/json");
  if (!request.body.empty()) {
    message.set(bhttp::field::content_type, "application/json");
    message.body().assign(request.body.view());
  }
  for (const auto& [name, value] : request.headers) {
    if (!net::is_token(name) || !net::is_field_value(value.view())) {
      return std::unexpected(failures::configuration());
    }
    message.insert(name, value.view());
  }
  message.keep_alive(false);
  message.prepare_payload();
  return exchange;
}

// The largest answer head (status line and headers) read.
constexpr std::uint32_t kHeadLimit = 8192;
// The read buffer holds at most a head, or one chunk-size line or the
// trailer of a chunked body (both of which the parser leaves unbounded),
// with room to spare for a legal chunk line; body bytes pass through it. An
// answer that needs more is refused as malformed, instead of growing the
// client by whatever the server sends.
constexpr std::size_t kReadBufferLimit = kHeadLimit + 1024;
// Interim (1xx) heads skipped before the final answer.
constexpr std::size_t kInterimHeadLimit = 8;

template <typename Stream>
asio::awaitable<Result> converse(Exchange& exchange, Stream& stream) {
  boost::system::error_code error;
  co_await bhttp::async_write(stream, exchange.request, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return std::unexpected(net::io_failure(error));

  beast::flat_buffer buffer(kReadBufferLimit);
  // An interim head is skipped with its parser; the final answer gets a
  // fresh one. Switching protocols was never asked for.
  std::optional<bhttp::response_parser<bhttp::string_body>> reading;
  for (std::size_t interim = 0;; ++interim) {
    reading.emplace();
    reading->header_limit(kHeadLimit);
    // The declared length is judged below, after the correlation is taken.
    reading->body_limit(boost::none);
    co_await bhttp::async_read_header(stream, buffer, *reading, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::unexpected(net::io_failure(error));
    const unsigned status = reading->get().result_int();
    if (status == 101) co_return std::unexpected(failures::protocol_violation());
    if (status < 100 || status > 199) break;
    if (interim + 1 == kInterimHeadLimit) co_return std::unexpected(failures::protocol_violation());
  }
  auto& parser = *reading;

  const auto& head = parser.get();
  auto correlation = ResponseCorrelation::from_headers(visible_header(head, "traceresponse"),
                                                       visible_header(head, "x-railway-request-id"));
  if (exchange.cell) exchange.cell->fill(correlation);

  const unsigned status = head.result_int();
  if (status >= 300 && status <= 399) co_return std::unexpected(failures::protocol_violation());
  if (const auto declared = parser.content_length(); declared && *declared > kBodyLimit) {
    co_return std::unexpected(failures::protocol_violation());
  }

  parser.body_limit(kBodyLimit);
  co_await bhttp::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
  if (error == bhttp::error::body_limit) co_return std::unexpected(failures::protocol_violation());
  if (error) co_return std::unexpected(net::io_failure(error));

  HttpResponse response;
  response.status = static_cast<std::uint16_t>(status);
  response.body = std::move(parser.get().body());
  response.correlation = std::move(correlation);
  co_return response;
}

// Connects, shakes hands when speaking TLS, sends the request and reads the
// answer. The connection is closed when this ends; none is kept.
asio::awaitable<Result> exchange_once(std::shared_ptr<Exchange> exchange) {
  const auto executor = co_await asio::this_coro::executor;
  boost::system::error_code error;

  const auto endpoints = co_await net::resolve(exchange->host, exchange->port);
  if (!endpoints) co_return std::unexpected(net::io_failure(endpoints.error()));

  auto socket = std::make_shared<tcp::socket>(executor);
  if (!exchange->cutoff.arm(executor, socket)) co_return std::unexpected(failures::timeout());
  error = co_await net::connect(*socket, *endpoints);
  if (error) co_return std::unexpected(net::io_failure(error));

  if (!exchange->tls) co_return co_await converse(*exchange, *socket);

  // The stream works on the socket that the cutoff may close.
  net::TlsStream stream(*socket, *exchange->tls_config);
  auto handshake = net::secure(stream, exchange->host, exchange->gate);
  auto secured = co_await std::move(handshake);
  if (!secured) co_return std::unexpected(std::move(secured.error()));
  co_return co_await converse(*exchange, stream);
}

asio::awaitable<void> deadline_passes(const async::ClientClock& clock, async::Duration remaining,
                                      std::shared_ptr<Exchange> exchange) {
  co_await clock.sleep(remaining);
  exchange->cutoff.cut();
}

asio::awaitable<Result> run_send(std::shared_ptr<const DefaultHttpTransport::Client> client, RuntimeBinding runtime,
                                 SignedRequest request, std::shared_ptr<CorrelationCell> cell) {
  if (request.deadline.is_zero()) co_return std::unexpected(failures::configuration());
  auto prepared = prepare(*client, request, std::move(cell));
  if (!prepared) co_return std::unexpected(std::move(prepared.error()));
  auto exchange = std::move(*prepared);

  const auto& clock = *client->clock;
  const auto start = clock.now();
  const auto deadline = request.deadline;
  const bool has_timer = start.checked_add(deadline).has_value();

  if (!runtime.handle) {
    if (!has_timer) co_return co_await exchange_once(exchange);
    auto outcome = co_await async::race(exchange_once(exchange), deadline_passes(clock, deadline, exchange));
    if (outcome.index() == 1) co_return std::unexpected(failures::timeout());
    co_return std::move(std::get<0>(outcome));
  }

  // The exchange runs as a task of its own, so a certificate check that
  // blocks its thread does not hold the caller's deadline; the gate refuses a
  // verdict that comes after the caller stopped waiting.
  exchange->gate = tls::HandshakeGate::create(
      [clock = client->clock, start, deadline] { return clock->now().saturating_sub(start) >= deadline; });
  auto task = async::spawn_abort_on_drop<HttpResponse, ClientError>(*runtime.handle, exchange_once(exchange));
  std::optional<Result> result;
  if (!has_timer) {
    result = co_await std::move(task).join();
  } else {
    auto outcome = co_await async::race(std::move(task).join(), deadline_passes(clock, deadline, exchange));
    if (outcome.index() == 0) result = std::move(std::get<0>(outcome));
  }
  exchange->gate->abandon();
  exchange->cutoff.cut();
  if (!result) co_return std::unexpected(failures::timeout());
  if (exchange->gate->refused()) co_return std::unexpected(failures::timeout());
  co_return std::move(*result);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const RuntimeBinding& binding) {
  switch (binding.kind) {
    case RuntimeBinding::Kind::none:
      return out << "none";
    case RuntimeBinding::Kind::currentThread:
      return out << "currentThread(RuntimeHandle)";
    case RuntimeBinding::Kind::multiThread:
      return out << "multiThread(RuntimeHandle)";
  }
  return out;
}

std::expected<DefaultHttpTransport, ClientError> DefaultHttpTransport::create(
    tls::ClientConfig config, std::shared_ptr<const async::ClientClock> clock) {
  if (!config) return std::unexpected(failures::configuration());
  if (!clock) clock = std::make_shared<async::SystemClientClock>();
  return DefaultHttpTransport(std::make_shared<const Client>(Client{std::move(config), std::move(clock)}),
                              RuntimeBinding::none());
}

std::expected<DefaultHttpTransport, ClientError> DefaultHttpTransport::platform() {
  auto config = tls::platform_client_config();
  if (!config) return std::unexpected(failures::configuration());
  return create(std::move(*config));
}

DefaultHttpTransport DefaultHttpTransport::on_runtime(RuntimeBinding runtime) const {
  return DefaultHttpTransport(client_, std::move(runtime));
}

asio::awaitable<SendResult> DefaultHttpTransport::send(SignedRequest request) const {
  return run_send(client_, runtime_, std::move(request), nullptr);
}

asio::awaitable<SendResult> DefaultHttpTransport::send_observed(SignedRequest request,
                                                                std::shared_ptr<CorrelationCell> cell) const {
  return run_send(client_, runtime_, std::move(request), std::move(cell));
}

std::ostream& operator<<(std::ostream& out, const DefaultHttpTransport& transport) {
  out << "DefaultHttpTransport { client: HttpClient { http1_only: true, redirects: none, proxy: none, "
         "idle_connections: 0, clock: "
      << *transport.client_->clock << " }, runtime: " << transport.runtime_ << " }";
  return out;
}

}  // namespace velunor::client::http
