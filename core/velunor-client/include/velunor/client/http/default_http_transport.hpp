#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/protocol/proof/target.hpp"

namespace velunor::client::http {

// Where a transport runs its exchanges: in the calling task (none), or each
// as a task of its own on a runtime, whose certificate check may then block a
// worker while the caller's deadline keeps running.
struct RuntimeBinding {
  enum class Kind : std::uint8_t { none, currentThread, multiThread };

  Kind kind = Kind::none;
  std::optional<async::RuntimeHandle> handle;

  static RuntimeBinding none() { return {}; }
  static RuntimeBinding current_thread(async::RuntimeHandle runtime) {
    return {Kind::currentThread, std::move(runtime)};
  }
  static RuntimeBinding multi_thread(async::RuntimeHandle runtime) { return {Kind::multiThread, std::move(runtime)}; }
};

std::ostream& operator<<(std::ostream& out, const RuntimeBinding& binding);

// The HTTP/1.1 transport over TLS with the given client configuration: no
// proxy, no redirects followed, no retries, no connection kept after its
// request; one deadline (by the transport's clock) covers connecting, TLS,
// the certificate check and the whole answer; answers that redirect or carry
// more than kBodyLimit bytes are refused. Interim (1xx) heads are skipped, a
// bounded number of them; a switch of protocols is refused. What is read is
// bounded: an answer whose head, chunk line or trailer outgrows the read
// buffer is refused as malformed. Plain "http" is spoken only to
// 127.0.0.1 (tests); any other plain origin is refused. Copies share one
// client.
class DefaultHttpTransport final : public HttpTransport {
 public:
  // Fails with Local(configuration) when the client cannot be built. The
  // clock times every deadline; the system's when none is given.
  static std::expected<DefaultHttpTransport, ClientError> create(
      tls::ClientConfig config, std::shared_ptr<const async::ClientClock> clock = nullptr);
  // create() with the platform's TLS configuration and the system clock.
  static std::expected<DefaultHttpTransport, ClientError> platform();

  // This transport bound to `runtime` (the earlier binding is released).
  DefaultHttpTransport on_runtime(RuntimeBinding runtime) const;

  boost::asio::awaitable<SendResult> send(SignedRequest request) const override;
  boost::asio::awaitable<SendResult> send_observed(SignedRequest request,
                                                   std::shared_ptr<CorrelationCell> cell) const override;

  // DefaultHttpTransport { client: HttpClient { .. }, runtime: none }
  friend std::ostream& operator<<(std::ostream& out, const DefaultHttpTransport& transport);

  struct Client;

 private:
  DefaultHttpTransport(std::shared_ptr<const Client> client, RuntimeBinding runtime)
      : client_(std::move(client)), runtime_(std::move(runtime)) {}

  std::shared_ptr<const Client> client_;
  RuntimeBinding runtime_;
};

namespace default_http_transport {

// The URL a request is sent to: the origin followed by the target's path and,
// when it has one, "?" and its query. Refused with Local(configuration)
// unless the text parses as a URL whose serialisation is the text byte for
// byte, with exactly the target's path and query, so that the request line
// carries what the device proof signed.
std::expected<std::string, ClientError> exact_url(std::string_view origin, std::string_view path,
                                                  std::string_view query);
std::expected<std::string, ClientError> exact_url(std::string_view origin,
                                                  const protocol::proof::RequestTarget& target);

}  // namespace default_http_transport

}  // namespace velunor::client::http
