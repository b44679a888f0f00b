#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;

namespace VelunorPlatform::Linux {

// A connection of this process's own to the session's Wayland compositor,
// for the protocols a backend speaks beyond the toolkit's: the globals the
// compositor offers are listed once at the start, and every wait for the
// compositor is bounded. Not shared between threads: the thread that uses
// it is the only one that dispatches its events.
class WaylandConnection {
 public:
  using Clock = std::chrono::steady_clock;
  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };

  // The compositor at `socket` (its path, as waylandSocket() finds it),
  // its globals listed within `limit`; none when it does not answer.
  static std::unique_ptr<WaylandConnection> open(const std::filesystem::path& socket, std::chrono::milliseconds limit);
  // The same without waiting: the globals are listed as the compositor's
  // events are handled (by its owner's reading). None when the socket
  // takes no connection.
  static std::unique_ptr<WaylandConnection> connect(const std::filesystem::path& socket);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const noexcept { return display_; }
  const std::vector<Global>& globals() const noexcept { return globals_; }
  std::optional<Global> global(std::string_view interface) const;
  // A proxy for the global, at its version or `version` if lower.
  void* bind(const Global& global, const wl_interface& interface, std::uint32_t version);
  // The first seat the compositor lists; null when it lists none.
  wl_seat* seat();

  // Sends what is queued and handles the compositor's events until it has
  // answered every request sent before, within `limit`. False when the
  // limit passed or the connection failed.
  bool roundtrip(std::chrono::milliseconds limit);
  // Handles events until `done` holds; false at the deadline or when the
  // connection failed. While it waits, `others` are polled too and their
  // `revents` set, `onOthers` called after each pass in which one is ready.
  bool dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline, std::span<pollfd> others = {},
                     const std::function<void()>& onOthers = {});
  // One pass: sends what is queued, waits until the compositor sends
  // something, one of `others` is ready or the deadline (none: no end), and
  // handles the events that came. False when the connection failed.
  bool pass(std::span<pollfd> others, std::optional<Clock::time_point> deadline);
  bool failed() const;

 private:
  WaylandConnection() = default;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::vector<Global> globals_;
};

}  // namespace VelunorPlatform::Linux
