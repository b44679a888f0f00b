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

constexpr std::string_view kMapped = "::ffff:";

// 127.0.0.1 for ::ffff:127.0.0.1: a dual-stack listener sees an IPv4
// peer so.
std::string unmapped(const std::string& address) {
  if (address.size() > kMapped.size() && address.compare(0, kMapped.size(), kMapped) == 0 &&
      address.find('.') != std::string::npos) {
    return address.substr(kMapped.size());
  }
  return address;
}

bool is_ipv4(const std::string& address) { return address.find(':') == std::string::npos; }

std::optional<std::string> key_of(const std::string& own, std::uint16_t own_port, const std::string& far,
                                  std::uint16_t far_port) {
  const auto own_form = table_form(own, own_port);
  const auto far_form = table_form(far, far_port);
  if (!own_form || !far_form) return std::nullopt;
  return *own_form + " " + *far_form;
}

std::string read_all(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

SocketOwners SocketOwners::read() { return of_tables(read_all("/proc/net/tcp"), read_all("/proc/net/tcp6")); }

SocketOwners SocketOwners::of_tables(std::string_view tcp, std::string_view tcp6) {
  SocketOwners owners;
  owners.add(tcp);
  owners.add(tcp6);
  return owners;
}

void SocketOwners::add(std::string_view table) {
  std::size_t start = 0;
  std::vector<std::string_view> fields;
  while (start < table.size()) {
    auto end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const auto line = table.substr(start, end - start);
    start = end + 1;
    fields.clear();
    for (std::size_t at = 0; at < line.size() && fields.size() < 8;) {
      const auto begin = line.find_first_not_of(' ', at);
      if (begin == std::string_view::npos) break;
      const auto stop = std::min(line.find(' ', begin), line.size());
      fields.push_back(line.substr(begin, stop - begin));
      at = stop;
    }
    // sl, local address, remote address, state, queues, timer, retransmits, uid
    if (fields.size() < 8) continue;
    std::uint32_t uid = 0;
    const auto [next, error] = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
    if (error != std::errc() || next != fields[7].data() + fields[7].size()) continue;
    owners_.emplace(std::string(fields[1]) + " " + std::string(fields[2]), uid);
  }
}

std::optional<std::uint32_t> SocketOwners::owner_of(const ConnectionEnds& ends) const {
  const auto peer = unmapped(ends.peer_address);
  const auto local = unmapped(ends.local_address);
  const auto find = [&](const std::string& own, const std::string& far) -> std::optional<std::uint32_t> {
    const auto key = key_of(own, ends.peer_port, far, ends.local_port);
    if (!key) return std::nullopt;
    const auto found = owners_.find(*key);
    if (found == owners_.end()) return std::nullopt;
    return found->second;
  };
  if (!is_ipv4(peer) || !is_ipv4(local)) return find(peer, local);
  if (auto owner = find(peer, local)) return owner;
  return find(std::string(kMapped) + peer, std::string(kMapped) + local);
}

std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends) { return SocketOwners::read().owner_of(ends); }

}  // namespace velunor::service::http
