#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::service::http {

// Both ends of an accepted TCP connection, as numeric addresses.
struct ConnectionEnds {
  std::string peer_address;
  std::uint16_t peer_port = 0;
  std::string local_address;
  std::uint16_t local_port = 0;
};

// The local user who owns the other end of a loopback connection: the
// owner of the socket whose own end is the peer's and whose far end is
// ours, as the kernel's TCP tables list it. None for a peer on another
// computer, or when the tables do not list it (it closed meanwhile).
std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends);

// The same, from the text of one table (/proc/net/tcp or /proc/net/tcp6)
// and the ends as that table writes addresses; none when no row matches.
std::optional<std::uint32_t> owner_in_table(std::string_view table, const ConnectionEnds& ends);

}  // namespace velunor::service::http
