#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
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

// An HTTP/1.1 server over TLS 1.2 or 1.3 on one I/O thread of its own, the
// TLS handshakes of strangers' connections (see below) on threads of their
// own (one per core the process may run on but one, at least one) and the
// owner's on the I/O thread, so that a stranger's flood of handshakes never
// queues before the owner's, its
// handler called on four threads beside it (the handler is called from
// several threads at once), so that a handler waiting on the database never
// holds up the other connections. Each
// request's head is read first and bounded (its Content-Length plain digits);
// a body over the route's limit is
// refused before it is read; the handler answers the whole request. One
// info line per request names its route, status and duration, but for
// requests refused by a rate limit (429), which their limit counts, and
// other refused requests (the owner's too), counted on a line per account
// at most once a minute.
//
// Every local account can reach it, so what strangers can cost it is
// bounded. A stranger is a peer of another account than the service's (or
// of none on this computer) whose credentials never held. Connections
// (overall, and per peer address) stay below half the descriptors the
// process may open, the last four of them the owner's account's alone;
// one stranger account's connections that wait for a head or a body (all
// but those being answered) share a room of a sixteenth of the cap (at
// least four). When a stranger's newcomer finds no room the oldest
// stranger's connection that has sent no request yet is closed for it (of
// its own account, or an idle one of its own, where that account's room is
// full); for one of the owner's, any stranger's, the idle first, then one
// being answered or waiting for its body. The owner's own connections are
// never closed for anybody's; the log tells, at most once a minute, whose
// connections were refused. An upgrade whose head says a body follows is
// refused at once. A failed accept is tried again after a pause,
// never at once; a body is read only after the head's bearer token holds
// or the peer is the owner's, else into 1 MiB that all strangers' bodies
// share; a stop closes what is still open two seconds on.
// Called as a TLS handshake reads the client's hello, on the thread doing
// the handshake, with the client's local account (none when no account of
// this computer owns it); tests hold a handshake there.
using DuringHandshake = std::function<void(std::optional<std::uint32_t> peer_user)>;

class HttpsServer {
 public:
  // The most connections served at once, whatever the descriptors allow.
  static constexpr std::size_t kMostConnections = 4096;
  struct Limits {
    std::size_t connections = 0;
    std::size_t per_peer = 0;
  };
  // The caps for the process's descriptor limit as it stands.
  static Limits limits_for_descriptors() noexcept;

  static std::expected<std::unique_ptr<HttpsServer>, std::string> start(ListenAddress listen, TlsIdentity identity,
                                                                        RequestHandler& handler, log::Log log,
                                                                        DuringHandshake during_handshake = {});
  ~HttpsServer();

  std::uint16_t port() const noexcept;

  // Stops accepting, closes idle connections, lets every request being
  // answered finish for up to two seconds, closes the rest, and returns
  // once no connection is left.
  void stop();

  struct Impl;

 private:
  explicit HttpsServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::service::http
