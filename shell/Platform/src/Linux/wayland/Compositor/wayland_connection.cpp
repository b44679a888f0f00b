#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace VelunorPlatform::Linux {

namespace {

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
  static_cast<std::vector<WaylandConnection::Global>*>(data)->push_back({name, interface, version});
}

void onGlobalRemoved(void* data, wl_registry*, std::uint32_t name) {
  auto& globals = *static_cast<std::vector<WaylandConnection::Global>*>(data);
  std::erase_if(globals, [&](const WaylandConnection::Global& global) { return global.name == name; });
}

constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

void onSynced(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

constexpr wl_callback_listener syncListener{onSynced};

int connectTo(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = socket.string();
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(const std::filesystem::path& socket,
                                                           std::chrono::milliseconds limit) {
  auto connection = connect(socket);
  if (!connection || !connection->roundtrip(limit)) return nullptr;
  return connection;
}

std::unique_ptr<WaylandConnection> WaylandConnection::connect(const std::filesystem::path& socket) {
  const int fd = connectTo(socket);
  if (fd < 0) return nullptr;
  // The display owns the socket from here on, and closes it.
  auto* display = wl_display_connect_to_fd(fd);
  if (display == nullptr) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<WaylandConnection> connection(new WaylandConnection());
  connection->display_ = display;
  connection->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(connection->registry_, &registryListener, &connection->globals_);
  wl_display_flush(display);
  return connection;
}

WaylandConnection::~WaylandConnection() {
  if (seat_ != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat_));
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

std::optional<WaylandConnection::Global> WaylandConnection::global(std::string_view interface) const {
  const auto found = std::ranges::find(globals_, interface, &Global::interface);
  if (found == globals_.end()) return std::nullopt;
  return *found;
}

void* WaylandConnection::bind(const Global& global, const wl_interface& interface, std::uint32_t version) {
  return wl_registry_bind(registry_, global.name, &interface, std::min(version, global.version));
}

wl_seat* WaylandConnection::seat() {
  if (seat_ != nullptr) return seat_;
  if (const auto found = global("wl_seat")) seat_ = static_cast<wl_seat*>(bind(*found, wl_seat_interface, 1));
  return seat_;
}

bool WaylandConnection::failed() const { return wl_display_get_error(display_) != 0; }

bool WaylandConnection::pass(std::span<pollfd> others, std::optional<Clock::time_point> deadline) {
  while (wl_display_prepare_read(display_) != 0)
    if (wl_display_dispatch_pending(display_) < 0) return false;
  // What is queued goes first; a full socket is waited on below.
  bool pendingOut = false;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return false;
    }
    pendingOut = true;
  }
  std::vector<pollfd> fds{{wl_display_get_fd(display_), static_cast<short>(POLLIN | (pendingOut ? POLLOUT : 0)), 0}};
  fds.insert(fds.end(), others.begin(), others.end());
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  }
  const int ready = ::poll(fds.data(), fds.size(), timeout);
  if (ready < 0 && errno != EINTR) {
    wl_display_cancel_read(display_);
    return false;
  }
  for (std::size_t index = 0; index < others.size(); ++index)
    others[index].revents = ready > 0 ? fds[index + 1].revents : 0;
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display_) < 0) return false;
  } else {
    wl_display_cancel_read(display_);
  }
  return wl_display_dispatch_pending(display_) >= 0;
}

bool WaylandConnection::dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline,
                                      std::span<pollfd> others, const std::function<void()>& onOthers) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    if (!pass(others, deadline)) return false;
    if (onOthers && std::ranges::any_of(others, [](const pollfd& fd) { return fd.revents != 0; })) onOthers();
  }
  return true;
}

bool WaylandConnection::roundtrip(std::chrono::milliseconds limit) {
  bool synced = false;
  auto* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &syncListener, &synced);
  const bool answered = dispatchUntil([&] { return synced; }, Clock::now() + limit);
  // Its listener's flag ends with this call, answered or not.
  wl_callback_destroy(callback);
  return answered;
}

}  // namespace VelunorPlatform::Linux
