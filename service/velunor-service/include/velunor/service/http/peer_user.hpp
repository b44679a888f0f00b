#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velunor::service::http {

// Both ends of an accepted TCP connection, as numeric addresses.
struct ConnectionEnds {
  std::string peer_address;
  std::uint16_t peer_port = 0;
  std::string local_address;
  std::uint16_t local_port = 0;
};

// The local user who owns the other end of a loopback connection, as the
// kernel's socket diagnostics find the peer's socket by the connection's
// ends: one exact lookup in the kernel's table of connections, whatever
// that table holds. An IPv4 peer may have connected from a dual-stack
// socket and is seen under its mapped address (::ffff:127.0.0.1). None for
// a peer on another computer, or one that closed or is closing (the kernel
// keeps such a socket a while, but no longer as its program's: a closed one
// is listed as root's), or one the kernel no longer has (reset), or where
// the kernel cannot be asked: callers take none as unknown, never as
// anybody's. The server asks once, when it accepts the connection.
std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends);

}  // namespace velunor::service::http
