#include "velunor/service/http/peer_user.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace velunor::service::http {
namespace {

// An address as the kernel's tables write it: each 32-bit word of the
// network-order bytes printed as a host-order number, then ":PORT" in hex.
std::optional<std::string> table_form(const std::string& address, std::uint16_t port) {
  std::array<unsigned char, 16> bytes{};
  std::size_t size = 0;
  if (::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
    size = 4;
  } else if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
    size = 16;
  } else {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t at = 0; at < size; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    out += fmt::format("{:08X}", word);
  }
  return out + fmt::format(":{:04X}", port);
}

// 127.0.0.1 for ::ffff:127.0.0.1: a dual-stack listener sees an IPv4
// peer so, while the peer's own socket is listed in the IPv4 table.
std::string unmapped(const std::string& address) {
  constexpr std::string_view mapped = "::ffff:";
  if (address.size() > mapped.size() && address.compare(0, mapped.size(), mapped) == 0 &&
      address.find('.') != std::string::npos) {
    return address.substr(mapped.size());
  }
  return address;
}

std::string read_all(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::uint32_t> owner_in_table(std::string_view table, const ConnectionEnds& ends) {
  const auto peer = table_form(ends.peer_address, ends.peer_port);
  const auto local = table_form(ends.local_address, ends.local_port);
  if (!peer || !local) return std::nullopt;
  std::size_t start = 0;
  while (start < table.size()) {
    auto end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const auto line = table.substr(start, end - start);
    start = end + 1;
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size();) {
      const auto begin = line.find_first_not_of(' ', at);
      if (begin == std::string_view::npos) break;
      const auto stop = std::min(line.find(' ', begin), line.size());
      fields.push_back(line.substr(begin, stop - begin));
      at = stop;
    }
    // sl, local address, remote address, state, queues, timer, retransmits, uid
    if (fields.size() < 8 || fields[1] != *peer || fields[2] != *local) continue;
    std::uint32_t uid = 0;
    const auto [next, error] = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
    if (error != std::errc() || next != fields[7].data() + fields[7].size()) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends) {
  const ConnectionEnds plain{unmapped(ends.peer_address), ends.peer_port, unmapped(ends.local_address),
                             ends.local_port};
  const bool ipv4 = plain.peer_address.find(':') == std::string::npos;
  return owner_in_table(read_all(ipv4 ? "/proc/net/tcp" : "/proc/net/tcp6"), plain);
}

}  // namespace velunor::service::http
