#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace VelunorPlatform::Linux {

namespace {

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

void signal(int eventFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto wrote = ::write(eventFd, &one, sizeof one);
}

void drain(int eventFd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = ::read(eventFd, &count, sizeof count);
}

}  // namespace

std::shared_ptr<WaylandConnection> WaylandConnection::connect(const std::filesystem::path& socket) {
  const int fd = connectTo(socket);
  if (fd < 0) return nullptr;
  // The display owns the socket from here on, and closes it.
  auto* display = wl_display_connect_to_fd(fd);
  if (display == nullptr) {
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<WaylandConnection> connection(new WaylandConnection());
  connection->socket_ = socket;
  connection->display_ = display;
  connection->wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (connection->wake_ < 0) return nullptr;
  // Both on the reader's own queue, which only it handles.
  connection->registry_ = wl_display_get_registry(display);
  static constexpr wl_registry_listener registryListener{&WaylandConnection::onGlobalAnnounced,
                                                         &WaylandConnection::onGlobalGone};
  wl_registry_add_listener(connection->registry_, &registryListener, connection.get());
  // Answered once the compositor has listed every global it offers.
  connection->listing_ = wl_display_sync(display);
  static constexpr wl_callback_listener listingListener{&WaylandConnection::onListed};
  wl_callback_add_listener(connection->listing_, &listingListener, connection.get());
  connection->reader_ = std::thread([self = connection.get()] { self->read(); });
  return connection;
}

std::shared_ptr<WaylandConnection> WaylandConnection::open(const std::filesystem::path& socket,
                                                           std::chrono::milliseconds limit) {
  auto connection = connect(socket);
  if (!connection || !connection->listed(limit)) return nullptr;
  return connection;
}

WaylandConnection::~WaylandConnection() {
  if (reader_.joinable()) {
    stopping_ = true;
    signal(wake_);
    reader_.join();
  }
  if (display_ != nullptr) {
    if (listing_ != nullptr) wl_callback_destroy(listing_);
    if (seat_ != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat_));
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
  if (wake_ >= 0) ::close(wake_);
}

void WaylandConnection::onGlobalAnnounced(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                          std::uint32_t version) {
  auto& self = *static_cast<WaylandConnection*>(data);
  const std::scoped_lock lock(self.mutex_);
  self.globals_.push_back({name, interface, version});
}

void WaylandConnection::onGlobalGone(void* data, wl_registry*, std::uint32_t name) {
  auto& self = *static_cast<WaylandConnection*>(data);
  const std::scoped_lock lock(self.mutex_);
  std::erase_if(self.globals_, [&](const Global& global) { return global.name == name; });
}

void WaylandConnection::onListed(void* data, wl_callback* callback, std::uint32_t) {
  auto& self = *static_cast<WaylandConnection*>(data);
  wl_callback_destroy(callback);
  {
    const std::scoped_lock lock(self.mutex_);
    self.listing_ = nullptr;
    self.listed_ = true;
  }
  self.changed_.notify_all();
  // Users that wait for a global look again.
  self.wakeQueues(true);
}

bool WaylandConnection::listed(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return listed_ || ended_; });
  return listed_ && !ended_;
}

std::optional<WaylandConnection::Global> WaylandConnection::global(std::string_view interface) const {
  const std::scoped_lock lock(mutex_);
  const auto found = std::ranges::find(globals_, interface, &Global::interface);
  if (found == globals_.end()) return std::nullopt;
  return *found;
}

wl_seat* WaylandConnection::seat() {
  const std::scoped_lock lock(mutex_);
  if (seat_ != nullptr) return seat_;
  const auto found = std::ranges::find(globals_, std::string_view("wl_seat"), &Global::interface);
  // Its events, which no one reads, are the reader's to drop.
  if (found != globals_.end())
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, found->name, &wl_seat_interface, 1));
  return seat_;
}

bool WaylandConnection::failed() const { return wl_display_get_error(display_) != 0; }

void WaylandConnection::whenCompositorGone(std::function<void()> gone) {
  {
    const std::scoped_lock lock(mutex_);
    if (!gone_) {
      whenGone_ = std::move(gone);
      return;
    }
  }
  if (gone) gone();
}

void WaylandConnection::read() {
  for (;;) {
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) return end();
    // What is queued goes first; a full socket is waited on below.
    bool pendingOut = false;
    if (wl_display_flush(display_) < 0) {
      // A socket closed for writing may still hold what the compositor
      // said before it closed (a protocol error): it is read first, and
      // the read ends the connection.
      if (errno != EAGAIN && errno != EPIPE) {
        wl_display_cancel_read(display_);
        return end();
      }
      pendingOut = errno == EAGAIN;
    }
    pollfd fds[]{{wl_display_get_fd(display_), static_cast<short>(POLLIN | (pendingOut ? POLLOUT : 0)), 0},
                 {wake_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno != EINTR) {
      wl_display_cancel_read(display_);
      return end();
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      if (wl_display_read_events(display_) < 0) return end();
    } else {
      wl_display_cancel_read(display_);
    }
    if (ready > 0 && fds[1].revents != 0) drain(wake_);
    if (stopping_) return;
    // The connection's own events (its globals, the display's errors)
    // before the users are woken for theirs.
    if (wl_display_dispatch_pending(display_) < 0) return end();
    wakeQueues(false);
  }
}

void WaylandConnection::end() {
  // A compositor that refuses a request says why (on which object) before
  // it closes the connection; one that ended says nothing.
  const wl_interface* refusing = nullptr;
  std::uint32_t object = 0;
  wl_display_get_protocol_error(display_, &refusing, &object);
  const bool gone = !stopping_ && refusing == nullptr;
  std::function<void()> told;
  {
    const std::scoped_lock lock(mutex_);
    gone_ = gone;
    if (gone) told = std::move(whenGone_);
  }
  // Told before the connection counts as ended, so that whoever sees it
  // ended sees the owner told.
  if (told) told();
  {
    const std::scoped_lock lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  // Each user finds the connection failed at its next dispatch.
  wakeQueues(true);
}

void WaylandConnection::wakeQueues(bool every) {
  const std::scoped_lock lock(mutex_);
  for (const auto& [queue, wake] : queues_) {
    // A queue that holds events refuses a read until they are handled.
    if (every || wl_display_prepare_read_queue(display_, queue) != 0)
      signal(wake);
    else
      wl_display_cancel_read(display_);
  }
}

void WaylandConnection::sendLater() { signal(wake_); }

void WaylandConnection::attach(wl_event_queue* queue, int wake) {
  const std::scoped_lock lock(mutex_);
  queues_.emplace_back(queue, wake);
  if (ended_) signal(wake);
}

void WaylandConnection::detach(wl_event_queue* queue) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(queues_, [&](const auto& attached) { return attached.first == queue; });
}

}  // namespace VelunorPlatform::Linux
