#include "common/Authentication/https_exchange.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <charconv>
#include <thread>

#include "VelunorPlatform/Linux/common/Authentication/url_error.hpp"

namespace VelunorPlatform::Linux {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using VelunorShellSupport::SecretBytes;

namespace {

// An allocator that clears what it gives back, so that the request's
// credentials and the answer's tokens leave no copy in freed memory.
template <typename T>
struct ClearingAllocator {
  using value_type = T;
  ClearingAllocator() = default;
  template <typename U>
  ClearingAllocator(const ClearingAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* pointer, std::size_t count) noexcept {
    ::explicit_bzero(pointer, count * sizeof(T));
    std::allocator<T>{}.deallocate(pointer, count);
  }
  template <typename U>
  friend bool operator==(const ClearingAllocator&, const ClearingAllocator<U>&) noexcept {
    return true;
  }
};

using ClearedText = std::basic_string<char, std::char_traits<char>, ClearingAllocator<char>>;
using ClearedBody = bhttp::basic_string_body<char, std::char_traits<char>, ClearingAllocator<char>>;
using ClearedFields = bhttp::basic_fields<ClearingAllocator<char>>;

void clear(ClearedText& text) noexcept {
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
}

// An answer's body the size of which a sign-in step never comes near.
constexpr std::uint64_t answerLimit = 64 * 1024;

struct Origin {
  std::string host;
  std::string port = "443";
  // The host as the request's Host header names it.
  std::string authority;
  bool isAddress = false;
};

// "https://host[:port]" with nothing after it; none otherwise.
std::optional<Origin> originOf(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return std::nullopt;
  const auto authority = text.substr(scheme.size());
  if (authority.empty() || authority.find_first_of("/?#@[]") != std::string_view::npos) return std::nullopt;
  Origin origin;
  origin.authority = std::string(authority);
  const auto colon = authority.find(':');
  origin.host = std::string(authority.substr(0, colon));
  if (origin.host.empty()) return std::nullopt;
  if (colon != std::string_view::npos) {
    const auto port = authority.substr(colon + 1);
    unsigned number = 0;
    const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || failed != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) {
      return std::nullopt;
    }
    origin.port = std::string(port);
  }
  boost::system::error_code notAddress;
  (void)asio::ip::make_address_v4(origin.host, notAddress);
  origin.isAddress = !notAddress;
  return origin;
}

bool namesThisComputer(const Origin& origin) { return origin.host == "127.0.0.1" || origin.host == "localhost"; }

// The client context: TLS 1.2 or later, the peer verified against the
// authority alone or against the system's anchors.
std::optional<asio::ssl::context> contextTrusting(const std::optional<std::string>& authorityPem) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  if (SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION) != 1) return std::nullopt;
  boost::system::error_code failed;
  if (authorityPem) {
    context.add_certificate_authority(asio::buffer(*authorityPem), failed);
  } else {
    context.set_default_verify_paths(failed);
  }
  if (failed) return std::nullopt;
  context.set_verify_mode(asio::ssl::verify_peer);
  return context;
}

// Why a request did not get through, as a URL loading error.
std::int64_t urlErrorOf(const boost::system::error_code& error, SSL* connection) {
  if (error == asio::error::connection_refused || error == asio::error::host_unreachable ||
      error == asio::error::network_unreachable) {
    return urlError::cannotConnectToHost;
  }
  if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again ||
      error == asio::error::no_data) {
    return urlError::cannotFindHost;
  }
  if (error.category() == asio::error::get_ssl_category() ||
      error.category() == asio::ssl::error::get_stream_category()) {
    if (connection != nullptr && SSL_get_verify_result(connection) != X509_V_OK) {
      return urlError::serverCertificateUntrusted;
    }
    if (error == asio::ssl::error::stream_truncated) return urlError::networkConnectionLost;
    return urlError::secureConnectionFailed;
  }
  if (error.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category()) {
    if (error == bhttp::error::end_of_stream || error == bhttp::error::partial_message) {
      return urlError::networkConnectionLost;
    }
    return urlError::badServerResponse;
  }
  return urlError::networkConnectionLost;
}

}  // namespace

struct HttpsExchange::State {
  explicit State(HostClock& hostClock) : clock(hostClock) {}

  std::optional<Origin> origin;
  std::optional<asio::ssl::context> tls;
  HostClock& clock;
  std::chrono::milliseconds timeLimit{0};
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;

  // One request's connection, on the exchange's thread; the time limit
  // and the caller's cancellation close it from there.
  struct Connection {
    enum class Cut : std::uint8_t { no, byTimeLimit, byCaller };

    explicit Connection(asio::io_context& io) : resolver(io) {}
    tcp::resolver resolver;
    std::optional<asio::ssl::stream<tcp::socket>> stream;
    Cut cut = Cut::no;

    // Closes it from any thread.
    static void cutOff(asio::io_context& io, const std::weak_ptr<Connection>& connection, Cut why) {
      asio::post(io, [connection, why] {
        if (auto open = connection.lock(); open && open->cut == Cut::no) {
          open->cut = why;
          open->close();
        }
      });
    }

    void close() {
      resolver.cancel();
      boost::system::error_code ignored;
      if (stream) stream->lowest_layer().close(ignored);
    }
  };

  asio::awaitable<std::expected<HttpsAnswer, std::int64_t>> exchange(std::shared_ptr<Connection> connection,
                                                                     std::string path, SecretBytes body,
                                                                     std::optional<SecretBytes> bearer);
  // Cuts the connection off once the time limit has passed on the host
  // clock, unless the request ended first.
  static asio::awaitable<void> limit(std::shared_ptr<State> state, std::weak_ptr<Connection> connection,
                                     std::shared_ptr<asio::cancellation_signal> keepsItsSlot);
};

HttpsExchange::HttpsExchange(std::string_view origin, std::optional<std::string> authorityPem, HostClock& clock,
                             std::chrono::milliseconds timeLimit)
    : state_(std::make_shared<State>(clock)) {
  state_->origin = originOf(origin);
  state_->timeLimit = timeLimit;
  // The service's own authority is trusted for this computer's origin
  // alone; every other origin is checked against the system's anchors.
  if (state_->origin && !namesThisComputer(*state_->origin)) authorityPem.reset();
  // The trust store is read on the exchange's thread, before its first
  // request: the system's takes a while.
  if (state_->origin) {
    asio::post(state_->io, [state = state_.get(), authority = std::move(authorityPem)] {
      state->tls = contextTrusting(authority);
    });
  }
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

HttpsExchange::~HttpsExchange() {
  state_->work.reset();
  state_->io.stop();
  state_->thread.join();
}

asio::awaitable<std::expected<HttpsAnswer, std::int64_t>> HttpsExchange::State::exchange(
    std::shared_ptr<Connection> connection, std::string path, SecretBytes body, std::optional<SecretBytes> bearer) {
  using Cut = Connection::Cut;
  const auto failure = [&](const boost::system::error_code& error) -> std::int64_t {
    if (connection->cut == Cut::byTimeLimit) return urlError::timedOut;
    if (connection->cut == Cut::byCaller || error == asio::error::operation_aborted) return urlError::cancelled;
    return urlErrorOf(error, connection->stream ? connection->stream->native_handle() : nullptr);
  };
  if (!tls) co_return std::unexpected(urlError::secureConnectionFailed);
  connection->stream.emplace(io, *tls);
  auto& stream = *connection->stream;

  const auto [resolveError, endpoints] =
      co_await connection->resolver.async_resolve(origin->host, origin->port, asio::as_tuple(asio::use_awaitable));
  if (resolveError || connection->cut != Cut::no) co_return std::unexpected(failure(resolveError));
  const auto [connectError, endpoint] =
      co_await asio::async_connect(stream.lowest_layer(), endpoints, asio::as_tuple(asio::use_awaitable));
  if (connectError || connection->cut != Cut::no) co_return std::unexpected(failure(connectError));
  (void)endpoint;

  SSL* ssl = stream.native_handle();
  // The certificate must name the origin's host: its address, or its name
  // (which the server hears too).
  if (origin->isAddress) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), origin->host.c_str()) != 1) {
      co_return std::unexpected(urlError::secureConnectionFailed);
    }
  } else if (SSL_set_tlsext_host_name(ssl, origin->host.c_str()) != 1 ||
             SSL_set1_host(ssl, origin->host.c_str()) != 1) {
    co_return std::unexpected(urlError::secureConnectionFailed);
  }
  const auto [handshakeError] =
      co_await stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (handshakeError || connection->cut != Cut::no) co_return std::unexpected(failure(handshakeError));

  bhttp::request<ClearedBody, ClearedFields> request{bhttp::verb::post, path, 11};
  request.set(bhttp::field::host, origin->authority);
  request.set(bhttp::field::content_type, "application/json");
  request.set(bhttp::field::accept, "application/json");
  if (bearer) {
    ClearedText authorization("Bearer ");
    authorization.append(bearer->bytes().begin(), bearer->bytes().end());
    request.set(bhttp::field::authorization, std::string_view(authorization));
    clear(authorization);
  }
  request.body().assign(body.bytes().begin(), body.bytes().end());
  request.keep_alive(false);
  request.prepare_payload();
  const auto [writeError, written] = co_await bhttp::async_write(stream, request, asio::as_tuple(asio::use_awaitable));
  clear(request.body());
  if (writeError || connection->cut != Cut::no) co_return std::unexpected(failure(writeError));
  (void)written;

  beast::basic_flat_buffer<ClearingAllocator<char>> buffer;
  bhttp::response_parser<ClearedBody, ClearingAllocator<char>> parser;
  parser.body_limit(answerLimit);
  const auto [readError, read] =
      co_await bhttp::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  if (readError || connection->cut != Cut::no) co_return std::unexpected(failure(readError));
  (void)read;
  auto& answered = parser.get();
  HttpsAnswer answer{answered.result_int(), SecretBytes({answered.body().begin(), answered.body().end()})};
  clear(answered.body());
  // The request is over once its answer is read: the connection is closed
  // without waiting for the server's farewell.
  connection->close();
  co_return answer;
}

asio::awaitable<void> HttpsExchange::State::limit(std::shared_ptr<State> state, std::weak_ptr<Connection> connection,
                                                  std::shared_ptr<asio::cancellation_signal> keepsItsSlot) {
  (void)keepsItsSlot;
  const auto executor = co_await asio::this_coro::executor;
  if (!co_await state->clock.sleep(executor, state->timeLimit)) co_return;
  Connection::cutOff(state->io, connection, Connection::Cut::byTimeLimit);
}

asio::awaitable<std::expected<HttpsAnswer, std::int64_t>> HttpsExchange::post(std::string path, SecretBytes body,
                                                                              std::optional<SecretBytes> bearer) {
  if (!state_->origin) co_return std::unexpected(urlError::badURL);
  auto connection = std::make_shared<State::Connection>(state_->io);
  const auto executor = co_await asio::this_coro::executor;
  const auto stopLimit = std::make_shared<asio::cancellation_signal>();
  asio::co_spawn(executor, State::limit(state_, connection, stopLimit),
                 asio::bind_cancellation_slot(stopLimit->slot(), asio::detached));
  // A cancelled caller cuts the request off. The request's own operations
  // are not handed the caller's cancellation: a TLS handshake would not
  // hear it.
  const auto caller = co_await asio::this_coro::cancellation_state;
  if (caller.cancelled() != asio::cancellation_type::none) {
    stopLimit->emit(asio::cancellation_type::terminal);
    co_return std::unexpected(urlError::cancelled);
  }
  auto cancellation = caller.slot();
  if (cancellation.is_connected()) {
    cancellation.assign([state = state_, weak = std::weak_ptr<State::Connection>(connection)](asio::cancellation_type) {
      State::Connection::cutOff(state->io, weak, State::Connection::Cut::byCaller);
    });
  }
  // The request runs on the exchange's thread; the caller resumes on its
  // own executor when it ends.
  auto answer = co_await asio::co_spawn(
      state_->io.get_executor(), state_->exchange(connection, std::move(path), std::move(body), std::move(bearer)),
      asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
  if (cancellation.is_connected()) cancellation.clear();
  stopLimit->emit(asio::cancellation_type::terminal);
  co_return answer;
}

}  // namespace VelunorPlatform::Linux
