#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/signed_request.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::client::live {

// The HTTP/1.1 request that asks for the WebSocket upgrade, written exactly
// as it is held: the method, the target and the headers in their order. The
// header values carry the bearer token and the proof: held as secrets.
struct UpgradeRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, protocol::Secret>> headers;

  // The value of the first header of this name (case-insensitive); empty when absent.
  std::string_view header(std::string_view name) const;
  // The bytes on the wire: request line, headers, blank line; a secret, as
  // they carry the headers.
  protocol::Secret serialize() const;
};

// The validated plan of one upgrade attempt, derived from a signed request
// before anything touches the network.
struct Upgrade {
  std::string url;
  bool secure = false;  // "wss"
  std::string host;     // as the URL serialises it ("[...]" for IPv6)
  std::uint16_t port = 0;
  UpgradeRequest request;

  // Checks the signed request and builds what is sent: GET of exactly the
  // signed target with the headers Host, Connection, Upgrade,
  // Sec-WebSocket-Version, Sec-WebSocket-Key (fresh for this attempt) and
  // Accept, then the signed headers in ascending order of name. The
  // request's WebSocket origin gives the scheme and the Host header; plain
  // "ws" is accepted toward 127.0.0.1 only. Local(configuration) for a
  // request that cannot be sent as it was signed; a URL failure of
  // default_http_transport::exact_url unchanged. No I/O.
  static std::expected<Upgrade, error::ClientError> of(const SignedRequest& request);

  // The signed headers carry the bearer token and the proof, and the query
  // (of the URL and the target) may carry user text: shown as [REDACTED].
  friend std::ostream& operator<<(std::ostream& out, const Upgrade& upgrade);
};

}  // namespace velunor::client::live
