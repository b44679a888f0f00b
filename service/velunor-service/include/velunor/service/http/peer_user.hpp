#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velunor::service::http {

// Both ends of an accepted TCP connection, as numeric addresses.
struct ConnectionEnds {
  std::string peer_address;
  std::uint16_t peer_port = 0;
  std::string local_address;
  std::uint16_t local_port = 0;
};

// The local users who own the TCP sockets of this computer, as the
// kernel's tables (/proc/net/tcp and /proc/net/tcp6) list them at one
// moment: where the kernel's socket diagnostics cannot be asked.
class SocketOwners {
 public:
  static SocketOwners read();
  // From the text of the two tables.
  static SocketOwners of_tables(std::string_view tcp, std::string_view tcp6);

  // The user who owns the other end of a loopback connection: the owner of
  // the socket whose own end is the peer's and whose far end is ours. An
  // IPv4 peer may have connected from a dual-stack socket, listed in the
  // IPv6 table under its mapped address (::ffff:127.0.0.1). None for a peer
  // on another computer, or one the tables do not list (it closed
  // meanwhile), or one the tables cannot vouch for: a socket its program
  // closed (listed with no file, as root's) or one past sending its end.
  std::optional<std::uint32_t> owner_of(const ConnectionEnds& ends) const;

 private:
  void add(std::string_view table);
  // By "own-end far-end", each in its table's form.
  std::unordered_map<std::string, std::uint32_t> owners_;
};

// The same for one connection, as the kernel's socket diagnostics find
// its peer's socket by the connection's ends (the tables where they cannot
// be asked): none for a peer on another computer, or one that closed or
// is closing (the kernel keeps such a socket a while, but no longer as its
// program's), which callers take as unknown, never as anybody's.
std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends);

}  // namespace velunor::service::http
