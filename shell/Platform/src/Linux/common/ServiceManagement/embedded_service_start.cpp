#include "VelunorPlatform/Linux/common/ServiceManagement/embedded_service_start.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace VelunorPlatform::Linux::embedded_service_start {
namespace {

// How long a port may take to accept before it counts as answering: a
// loopback port answers or refuses at once unless its queue is full.
constexpr int kAnswerWaitMs = 500;

struct Loopback {
  std::string host;
  std::uint16_t port = 0;
};

std::optional<Loopback> loopbackOf(std::string_view origin) {
  const auto scheme = origin.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  auto rest = origin.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  std::string_view host;
  std::string_view port;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (error != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) return std::nullopt;
  if (host == "localhost") host = "127.0.0.1";
  in_addr v4{};
  in6_addr v6{};
  const std::string text(host);
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    if ((ntohl(v4.s_addr) >> 24) != 127) return std::nullopt;
  } else if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1 || !IN6_IS_ADDR_LOOPBACK(&v6)) {
    return std::nullopt;
  }
  return Loopback{text, static_cast<std::uint16_t>(number)};
}

}  // namespace

bool refused(std::string_view origin) {
  const auto loopback = loopbackOf(origin);
  if (!loopback) return false;
  sockaddr_storage address{};
  socklen_t size = 0;
  const bool v6 = loopback->host.find(':') != std::string::npos;
  if (v6) {
    auto* in = reinterpret_cast<sockaddr_in6*>(&address);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(loopback->port);
    ::inet_pton(AF_INET6, loopback->host.c_str(), &in->sin6_addr);
    size = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_port = htons(loopback->port);
    ::inet_pton(AF_INET, loopback->host.c_str(), &in->sin_addr);
    size = sizeof(sockaddr_in);
  }
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int error = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      error = 0;
      if (::poll(&wait, 1, kAnswerWaitMs) == 1) {
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      }
    }
  }
  ::close(fd);
  return error == ECONNREFUSED;
}

void startIfRefused(std::string_view origin, std::function<void(std::optional<std::string>)> finished,
                    std::vector<std::string> command) {
  if (!refused(origin)) {
    finished(std::nullopt);
    return;
  }
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  GPid child = 0;
  GlibError error;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  const std::string notStarted =
      "velunor-service does not answer and could not be started: systemd runs no user manager here, or the "
      "service's user unit is missing; run velunor-service yourself";
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &child, error.out())) {
    error.report("Starting the dictation service's user unit");
    finished(notStarted);
    return;
  }
  struct Waiting {
    std::function<void(std::optional<std::string>)> finished;
    std::string line;
  };
  g_child_watch_add(
      child,
      [](GPid pid, gint status, gpointer data) {
        std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
        g_spawn_close_pid(pid);
        GlibError exited;
        if (g_spawn_check_wait_status(status, exited.out())) {
          waiting->finished(std::nullopt);
          return;
        }
        exited.report("Starting the dictation service's user unit");
        waiting->finished(waiting->line);
      },
      new Waiting{std::move(finished), notStarted});
}

}  // namespace VelunorPlatform::Linux::embedded_service_start
