#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"

struct wl_event_queue;
struct wl_interface;

namespace VelunorPlatform::Linux {

// One backend's share of the process's compositor connection: the events
// of the proxies made through it (and of those they make) wait here until
// the thread that owns it handles them, and no other thread handles them.
// The connection's reader wakes it (fd()) when events have come. Every wait
// for the compositor is bounded.
class WaylandEventQueue {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WaylandEventQueue(std::shared_ptr<WaylandConnection> connection);
  ~WaylandEventQueue();
  WaylandEventQueue(const WaylandEventQueue&) = delete;
  WaylandEventQueue& operator=(const WaylandEventQueue&) = delete;

  WaylandConnection& connection() const noexcept { return *connection_; }
  // A proxy for the global on this queue, at its version or `version` if
  // lower.
  void* bind(const WaylandConnection::Global& global, const wl_interface& interface, std::uint32_t version);

  // Readable when events may wait here (a main loop watches it and calls
  // dispatch()).
  int fd() const noexcept { return wake_; }
  // Handles the events that wait here; false when the connection failed.
  bool dispatch();
  // Sends what is queued; what the socket does not take at once goes as
  // soon as it does. False when the connection failed.
  bool flush();

  // Sends what is queued and handles the events until the compositor has
  // answered every request sent before, within `limit`. False when the
  // limit passed or the connection failed.
  bool roundtrip(std::chrono::milliseconds limit);
  // Handles events until `done` holds; false at the deadline or when the
  // connection failed. While it waits, `others` are polled too and their
  // `revents` set, `onOthers` called after each pass in which one is ready.
  bool dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline, std::span<pollfd> others = {},
                     const std::function<void()>& onOthers = {});
  // One pass: sends what is queued, waits until events come here, one of
  // `others` is ready or the deadline (none: no end), and handles the
  // events that came. False when the connection failed.
  bool pass(std::span<pollfd> others, std::optional<Clock::time_point> deadline);
  bool failed() const;

 private:
  std::shared_ptr<WaylandConnection> connection_;
  wl_event_queue* queue_ = nullptr;
  int wake_ = -1;
};

}  // namespace VelunorPlatform::Linux
