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
#include <cstring>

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

// Only a socket that still has its file and whose connection is open both
// ways, or closed by the far end alone, names who holds it: one its
// program closed (an orphan, with no file) is listed as root's whoever
// opened it, and one past sending its end is on its way there.
bool is_live(std::uint8_t state, std::uint64_t inode) {
  return inode != 0 && (state == TCP_ESTABLISHED || state == TCP_CLOSE_WAIT);
}

class DiagnosticsChannel {
 public:
  DiagnosticsChannel() : fd_(open_channel()) {}
  ~DiagnosticsChannel() {
    if (fd_ >= 0) ::close(fd_);
  }
  DiagnosticsChannel(const DiagnosticsChannel&) = delete;
  DiagnosticsChannel& operator=(const DiagnosticsChannel&) = delete;

  // The owner of the socket of this computer whose own end is `own` and
  // whose far end is `far`, when it is a live socket of an open connection;
  // none when it is not there (or the kernel has no diagnostics for TCP: it
  // answers both alike), is not live, or the diagnostics cannot be asked.
  // One exact lookup: the kernel finds the socket by its four ends in its
  // hash of connections, where a reading of the tables in /proc walks and
  // prints every socket (milliseconds of the kernel's time, and more the
  // more connections any account holds open).
  std::optional<std::uint32_t> owner(const Address& own, std::uint16_t own_port, const Address& far,
                                     std::uint16_t far_port) {
    if (fd_ < 0) fd_ = open_channel();
    if (fd_ < 0) return std::nullopt;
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
      broken();
      return std::nullopt;
    }
    std::array<char, 4096> answer{};
    nlmsghdr header{};
    ssize_t got = 0;
    // The answer to this request: one to an earlier request (a lookup
    // that gave up before its answer came) is passed over.
    do {
      got = ::recv(fd_, answer.data(), answer.size(), 0);
      if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) {
        broken();
        return std::nullopt;
      }
      std::memcpy(&header, answer.data(), sizeof(header));
    } while (static_cast<std::int32_t>(header.nlmsg_seq - message.header.nlmsg_seq) < 0);
    if (header.nlmsg_len > static_cast<std::size_t>(got) || header.nlmsg_seq != message.header.nlmsg_seq) {
      return std::nullopt;
    }
    // An error (no such socket among them) is no owner.
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      return std::nullopt;
    }
    inet_diag_msg socket{};
    std::memcpy(&socket, answer.data() + NLMSG_HDRLEN, sizeof(socket));
    // The lookup falls back on a listening socket of the own end's port,
    // and a closed connection's remains (TIME_WAIT) name no owner: neither
    // is live, nor the far end's peer.
    if (socket.id.idiag_sport != message.request.id.idiag_sport ||
        socket.id.idiag_dport != message.request.id.idiag_dport || !is_live(socket.idiag_state, socket.idiag_inode)) {
      return std::nullopt;
    }
    return socket.idiag_uid;
  }

 private:
  static int open_channel() { return ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG); }
  // A channel that failed (its answers overran it, say) is opened anew
  // by the next lookup.
  void broken() {
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  std::uint32_t sequence_ = 0;
};

}  // namespace

std::optional<std::uint32_t> local_user_of(const ConnectionEnds& ends) {
  const auto peer = address_of(unmapped(ends.peer_address));
  const auto local = address_of(unmapped(ends.local_address));
  if (!peer || !local || peer->family != local->family) return std::nullopt;
  // A peer the kernel does not find as its program's is unknown, whatever
  // else it finds: on another computer, closed or reset meanwhile.
  // A channel of each thread's own, kept: opening and closing one for
  // each connection cost the server's network thread as much as the
  // lookup itself.
  thread_local DiagnosticsChannel channel;
  return channel.owner(*peer, ends.peer_port, *local, ends.local_port);
}

}  // namespace velunor::service::http
