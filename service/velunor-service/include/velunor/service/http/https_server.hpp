#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "velunor/protocol/secret.hpp"
#include "velunor/service/http/message.hpp"
#include "velunor/service/log/log.hpp"

namespace velunor::service::http {

struct ListenAddress {
  std::string address = "127.0.0.1";
  // 0 lets the system choose.
  std::uint16_t port = 0;
};

// The server's certificate chain and private key, PEM.
struct TlsIdentity {
  std::string certificate_chain_pem;
  protocol::Secret private_key_pem;
};

// An HTTP/1.1 server over TLS 1.2 or 1.3 on one thread of its own. Each
// request's head is read first and bounded; a body over the route's limit is
// refused before it is read; the handler answers the whole request. One
// info line per request names its route, status and duration, but for
// requests refused by a rate limit (429), which their limit counts.
class HttpsServer {
 public:
  static std::expected<std::unique_ptr<HttpsServer>, std::string> start(ListenAddress listen, TlsIdentity identity,
                                                                       RequestHandler& handler, log::Log log);
  ~HttpsServer();

  std::uint16_t port() const noexcept;

  // Stops accepting, closes idle connections, lets every request being
  // answered finish, and returns once no connection is left.
  void stop();

  struct Impl;

 private:
  explicit HttpsServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::service::http
