#include "VelunorPlatform/Linux/wayland/Compositor/wayland_event_queue.hpp"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace VelunorPlatform::Linux {

namespace {

void onSynced(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

constexpr wl_callback_listener syncListener{onSynced};

}  // namespace

WaylandEventQueue::WaylandEventQueue(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)),
      queue_(wl_display_create_queue(connection_->display())),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (queue_ != nullptr && wake_ >= 0) connection_->attach(queue_, wake_);
}

WaylandEventQueue::~WaylandEventQueue() {
  if (queue_ != nullptr) {
    connection_->detach(queue_);
    wl_event_queue_destroy(queue_);
  }
  if (wake_ >= 0) ::close(wake_);
}

void* WaylandEventQueue::bind(const WaylandConnection::Global& global, const wl_interface& interface,
                              std::uint32_t version) {
  // The registry is the connection's; a wrapper of it on this queue makes
  // the proxy here.
  auto* registry = static_cast<wl_registry*>(wl_proxy_create_wrapper(connection_->registry_));
  if (registry == nullptr) return nullptr;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), queue_);
  auto* made = wl_registry_bind(registry, global.name, &interface, std::min(version, global.version));
  wl_proxy_wrapper_destroy(registry);
  return made;
}

bool WaylandEventQueue::failed() const { return queue_ == nullptr || wake_ < 0 || connection_->failed(); }

bool WaylandEventQueue::dispatch() {
  if (failed()) return false;
  // Taken before the events are: a wake for events that come meanwhile
  // stays for the next pass.
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = ::read(wake_, &count, sizeof count);
  return wl_display_dispatch_queue_pending(connection_->display(), queue_) >= 0;
}

bool WaylandEventQueue::flush() {
  if (failed()) return false;
  if (wl_display_flush(connection_->display()) >= 0) return true;
  if (errno != EAGAIN) return false;
  connection_->sendLater();
  return true;
}

bool WaylandEventQueue::pass(std::span<pollfd> others, std::optional<Clock::time_point> deadline) {
  if (!flush()) return false;
  // Events that came before this pass left the wake set: the poll returns
  // at once for them.
  std::vector<pollfd> fds{{wake_, POLLIN, 0}};
  fds.insert(fds.end(), others.begin(), others.end());
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  }
  const int ready = ::poll(fds.data(), fds.size(), timeout);
  if (ready < 0 && errno != EINTR) return false;
  for (std::size_t index = 0; index < others.size(); ++index)
    others[index].revents = ready > 0 ? fds[index + 1].revents : 0;
  // Nothing came here unless the reader said so (it says so too when the
  // connection fails).
  if (ready > 0 && fds[0].revents != 0) return dispatch();
  return true;
}

bool WaylandEventQueue::dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline,
                                      std::span<pollfd> others, const std::function<void()>& onOthers) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    if (!pass(others, deadline)) return false;
    if (onOthers && std::ranges::any_of(others, [](const pollfd& fd) { return fd.revents != 0; })) onOthers();
  }
  return true;
}

bool WaylandEventQueue::roundtrip(std::chrono::milliseconds limit) {
  if (failed()) return false;
  auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(connection_->display()));
  if (display == nullptr) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), queue_);
  bool synced = false;
  auto* callback = wl_display_sync(display);
  wl_proxy_wrapper_destroy(display);
  wl_callback_add_listener(callback, &syncListener, &synced);
  const bool answered = dispatchUntil([&] { return synced; }, Clock::now() + limit);
  // Its listener's flag ends with this call, answered or not.
  wl_callback_destroy(callback);
  return answered;
}

}  // namespace VelunorPlatform::Linux
