#pragma once

// A TLS connection to the service written and read by hand, as a client
// that sends what it likes when it likes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velunor::service::testing {

// Not a time limit of a test: a wait that would otherwise never end fails
// it instead of hanging it.
inline void bound_reads(int fd) {
  timeval most{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &most, sizeof most);
}

// A plain TCP connection to the loopback port; -1 when refused.
inline int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  bound_reads(fd);
  return fd;
}

// The same from a dual-stack socket, as the IPv4-mapped ::ffff:127.0.0.1.
inline int connect_mapped_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int dual = 0;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &dual, sizeof dual);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  bound_reads(fd);
  return fd;
}

class RawConnection {
 public:
  // Connected and secured.
  explicit RawConnection(std::uint16_t port) : RawConnection(connect_to(port), true) {}
  // Over a connected socket, which it closes; secured now or by secure().
  RawConnection(int fd, bool secure_now)
      : context_(SSL_CTX_new(TLS_client_method())), fd_(fd), ssl_(SSL_new(context_)) {
    SSL_set_fd(ssl_, fd_);
    if (secure_now) secure();
  }
  ~RawConnection() {
    SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
    SSL_CTX_free(context_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // The TLS handshake; whether it went through.
  bool secure() {
    secured_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
    return secured_;
  }
  bool secured() const { return secured_; }
  bool send(std::string_view bytes) {
    return secured_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // Sends nothing more (a TCP half-close); its answers still come.
  void shut_sending() { ::shutdown(fd_, SHUT_WR); }
  // The next answer's status line and body, read whole; empty when the
  // connection ended first.
  std::string answer() {
    std::string got;
    while (secured_) {
      const auto head_end = got.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const auto length_at = got.find("Content-Length: ");
        const std::size_t length =
            length_at != std::string::npos && length_at < head_end ? std::stoul(got.substr(length_at + 16)) : 0;
        if (got.size() >= head_end + 4 + length) {
          return got.substr(0, got.find("\r\n")) + " " + got.substr(head_end + 4, length);
        }
      }
      char buffer[4096];
      const int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) return {};
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  SSL_CTX* context_;
  int fd_;
  SSL* ssl_;
  bool secured_ = false;
};

inline std::string head(std::string_view method, std::string_view path, std::size_t length,
                        std::string_view extra = {}) {
  return std::string(method) + " " + std::string(path) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + std::string(extra) +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

}  // namespace velunor::service::testing
