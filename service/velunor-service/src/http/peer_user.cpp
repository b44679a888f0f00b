#include "velunor/service/http/peer_user.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace velunor::service::http {
namespace {

// A numeric address's family and bytes (4 or 16 of them).
struct Address {
  int family = AF_UNSPEC;
  std::array<unsigned char, 16> bytes{};
  std::size_t size = 0;
};

std::optional<Address> address_of(const std::string& text) {
  Address address;
  if (::inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) {
    address.family = AF_INET;
    address.size = 4;
  } else if (::inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
    address.family = AF_INET6;
    address.size = 16;
  } else {
    return std::nullopt;
  }
  return address;
}

// An address as the kernel's tables write it: each 32-bit word of the
// network-order bytes printed as a host-order number, then ":PORT" in hex.
std::optional<std::string> table_form(const std::string& text, std::uint16_t port) {
  const auto address = address_of(text);
  if (!address) return std::nullopt;
  std::string out;
  for (std::size_t at = 0; at < address->size; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, address->bytes.data() + at, 4);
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

// What the kernel's socket diagnostics say of the socket of this computer
// whose own end is `own` and whose far end is `far`: found with its owner,
// not there, there but not a live socket of an open connection (its owner
// unproven), or no answer (the diagnostics cannot be asked here).
struct Diagnosis {
  enum class Kind { found, absent, unproven, unanswered } kind = Kind::unanswered;
  std::uint32_t owner = 0;
};

// Only a socket that still has its file and whose connection is open both
// ways, or closed by the far end alone, names who holds it: one its
// program closed (an orphan, with no file) is listed as root's whoever
// opened it, and one past sending its end may be anybody's by the time the
// request is answered.
bool is_live(std::uint8_t state, std::uint64_t inode) {
  return inode != 0 && (state == TCP_ESTABLISHED || state == TCP_CLOSE_WAIT);
}

class DiagnosticsChannel {
 public:
  DiagnosticsChannel() : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
  ~DiagnosticsChannel() {
    if (fd_ >= 0) ::close(fd_);
  }
  DiagnosticsChannel(const DiagnosticsChannel&) = delete;
  DiagnosticsChannel& operator=(const DiagnosticsChannel&) = delete;

  // One exact lookup: the kernel finds the socket by its four ends in its
  // table of connections, where a reading of /proc/net/tcp walks every
  // bucket of that table (milliseconds of the kernel's time however few
  // sockets there are).
  Diagnosis ask(const Address& own, std::uint16_t own_port, const Address& far, std::uint16_t far_port) {
    if (fd_ < 0) return {};
    struct {
      nlmsghdr header;
      inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++sequence_;
    message.request.sdiag_family = static_cast<std::uint8_t>(own.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(own_port);
    message.request.id.idiag_dport = htons(far_port);
    std::memcpy(message.request.id.idiag_src, own.bytes.data(), own.size);
    std::memcpy(message.request.id.idiag_dst, far.bytes.data(), far.size);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, &message, sizeof(message), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) !=
        static_cast<ssize_t>(sizeof(message))) {
      return {};
    }
    std::array<char, 4096> answer{};
    const auto got = ::recv(fd_, answer.data(), answer.size(), 0);
    if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return {};
    nlmsghdr header{};
    std::memcpy(&header, answer.data(), sizeof(header));
    if (header.nlmsg_len > static_cast<std::size_t>(got) || header.nlmsg_seq != message.header.nlmsg_seq) return {};
    if (header.nlmsg_type == NLMSG_ERROR && header.nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
      nlmsgerr error{};
      std::memcpy(&error, answer.data() + NLMSG_HDRLEN, sizeof(error));
      // The kernel answers "no such entry" both for a socket it does not
      // have and where it has no diagnostics for TCP: the caller tells the
      // two apart.
      if (error.error == -ENOENT) return {Diagnosis::Kind::absent};
      return {};
    }
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return {};
    inet_diag_msg socket{};
    std::memcpy(&socket, answer.data() + NLMSG_HDRLEN, sizeof(socket));
    // The lookup falls back on a listening socket of the own end's port,
    // and a closed connection's remains (TIME_WAIT) name no owner: neither
    // is the far end's peer.
    if (socket.id.idiag_sport != message.request.id.idiag_sport ||
        socket.id.idiag_dport != message.request.id.idiag_dport || socket.idiag_state == TCP_LISTEN ||
        socket.idiag_state == TCP_TIME_WAIT) {
      return {Diagnosis::Kind::absent};
    }
    if (!is_live(socket.idiag_state, socket.idiag_inode)) return {Diagnosis::Kind::unproven};
    return {Diagnosis::Kind::found, socket.idiag_uid};
  }

 private:
  int fd_;
  std::uint32_t sequence_ = 0;
};

}  // namespace

std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends) {
  const auto peer = address_of(unmapped(ends.peer_address));
  const auto local = address_of(unmapped(ends.local_address));
  if (!peer || !local || peer->family != local->family) return std::nullopt;
  DiagnosticsChannel channel;
  const auto peers = channel.ask(*peer, ends.peer_port, *local, ends.local_port);
  if (peers.kind == Diagnosis::Kind::found) return peers.owner;
  // The kernel has the peer's socket but cannot say whose it is: the
  // tables would list it as unreliably.
  if (peers.kind == Diagnosis::Kind::unproven) return std::nullopt;
  // Absent: the peer is on another computer, or closed meanwhile, if the
  // kernel finds this end of the same connection (the service's own
  // socket); otherwise it cannot say, and its tables are read instead.
  if (peers.kind == Diagnosis::Kind::absent &&
      channel.ask(*local, ends.local_port, *peer, ends.peer_port).kind == Diagnosis::Kind::found) {
    return std::nullopt;
  }
  return SocketOwners::read().owner_of(ends);
}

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
    for (std::size_t at = 0; at < line.size() && fields.size() < 10;) {
      const auto begin = line.find_first_not_of(' ', at);
      if (begin == std::string_view::npos) break;
      const auto stop = std::min(line.find(' ', begin), line.size());
      fields.push_back(line.substr(begin, stop - begin));
      at = stop;
    }
    // sl, local address, remote address, state, queues, timer, retransmits,
    // uid, timeout, inode
    if (fields.size() < 10) continue;
    const auto number = [](std::string_view field, auto& value, int base) {
      const auto [next, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
      return error == std::errc() && next == field.data() + field.size();
    };
    std::uint32_t uid = 0;
    unsigned state = 0;
    std::uint64_t inode = 0;
    if (!number(fields[7], uid, 10) || !number(fields[3], state, 16) || !number(fields[9], inode, 10)) continue;
    if (!is_live(static_cast<std::uint8_t>(state), inode)) continue;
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

}  // namespace velunor::service::http
