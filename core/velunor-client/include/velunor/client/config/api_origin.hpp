#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/client/error/client_error.hpp"

namespace velunor::client::config {

// The server's address in its one canonical spelling, with the origin of the
// live channel derived from it.
class ApiOrigin {
 public:
  // Accepts only "https://" + host [+ ":" + port other than 443], exactly as
  // a URL parser writes it back: no path (not even "/"), no user, query or
  // fragment, no IPv6 literal, no upper case, no name the parser rewrites.
  // Anything else is Local(configuration).
  static std::expected<ApiOrigin, error::ClientError> https(std::string_view text);
  // "http://127.0.0.1:<port>", for a local test server; port 0 is refused.
  // Defined only in velunor_client_testing: no product library holds it.
  static std::expected<ApiOrigin, error::ClientError> loopback(std::uint16_t port);

  // Whether the host is this computer ("127.0.0.1" or "localhost"), the only
  // origin a private certificate authority may be trusted for.
  bool names_this_computer() const noexcept;

  // Where HTTP requests go.
  const std::string& http_origin() const noexcept { return http_origin_; }
  // Where the live channel connects: "wss://" or "ws://" with the same host and port.
  const std::string& websocket_origin() const noexcept { return websocket_origin_; }

  friend bool operator==(const ApiOrigin&, const ApiOrigin&) = default;
  // The HTTP origin as it stands.
  friend std::ostream& operator<<(std::ostream& out, const ApiOrigin& origin) { return out << origin.http_origin_; }

 private:
  ApiOrigin(std::string http_origin, std::string websocket_origin) noexcept
      : http_origin_(std::move(http_origin)), websocket_origin_(std::move(websocket_origin)) {}

  std::string http_origin_;
  std::string websocket_origin_;
};

}  // namespace velunor::client::config
