#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velunor::client::testing {

// One header line, with the name as it was written.
struct Header {
  std::string name;
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};

// A request as the server read it: headers in the order received.
struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<Header> headers;
  std::string body;
};

// What a TLS client offered in its hello, as the server saw it (recorded
// whether or not the handshake then succeeded).
struct ClientHello {
  std::string server_name;                 // empty when no server name was indicated
  std::vector<std::string> cipher_suites;  // standard names, in the client's order
  std::vector<std::uint16_t> groups;       // supported-groups code points, in order
  std::vector<std::uint16_t> versions;     // supported-versions code points, in order
  bool offers_alpn = false;
};

// Points in a connection's life where a script can stall it (until the test
// calls release()) or drop it (close the TCP connection).
enum class Point : std::uint8_t {
  BeforeAccept,     // stall: the connection waits in the listen queue; drop: close at once
  BeforeHandshake,  // accepted; the TLS handshake is not answered yet
  BeforeReply,      // the request (or upgrade request) was read; nothing answered yet
  AfterHeaders,     // an HTTP answer's status line and headers were sent, its body not yet
};

}  // namespace velunor::client::testing
