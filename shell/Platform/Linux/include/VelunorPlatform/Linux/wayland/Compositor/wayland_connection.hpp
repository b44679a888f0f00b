#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_seat;

namespace VelunorPlatform::Linux {

// The process's one connection to the session's Wayland compositor, for
// the protocols its backends speak beyond the toolkit's, made once and
// handed to each backend that needs it. The toolkit keeps its own: a
// protocol error that one backend's request causes ends the whole
// connection, and the toolkit ends the process when its own ends.
//
// A thread of the connection's own is the only one that reads the socket.
// Each backend handles its events on a queue of its own
// (WaylandEventQueue), on the thread it runs on, and is woken when events
// have come for it. Were every thread to read for itself, a thread that
// has announced a read and does not get to it would hold up every other
// reader, and events one thread read for another's queue would wait there
// with nothing to wake that thread.
//
// The globals the compositor offers are listed once for every user, as its
// answers come, and kept as it adds and removes them; nothing waits for
// them but the caller of listed().
class WaylandConnection {
 public:
  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };

  // The compositor at `socket` (its path, as waylandSocket() finds it),
  // without waiting for it; none when the socket takes no connection.
  static std::shared_ptr<WaylandConnection> connect(const std::filesystem::path& socket);
  // The same, its globals listed within `limit`; none when it does not
  // answer in time.
  static std::shared_ptr<WaylandConnection> open(const std::filesystem::path& socket, std::chrono::milliseconds limit);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  const std::filesystem::path& socket() const noexcept { return socket_; }
  wl_display* display() const noexcept { return display_; }
  // Whether the compositor has listed every global it offers, waiting up
  // to `limit` for it; false at once when the connection failed.
  bool listed(std::chrono::milliseconds limit = {}) const;
  std::optional<Global> global(std::string_view interface) const;
  // The first seat the compositor lists, bound once for every user; null
  // when it lists none (yet).
  wl_seat* seat();
  bool failed() const;
  // `gone` runs once, on the connection's reader thread, when the
  // compositor closes the connection without telling of a protocol error:
  // it has ended (or dropped this client), not refused a request of ours.
  // At once, on the caller's thread, when that has happened already. Set
  // before the connection is shared; never run once it is destroyed.
  void whenCompositorGone(std::function<void()> gone);

 private:
  friend class WaylandEventQueue;
  WaylandConnection() = default;
  void read();
  void end();
  // Wakes the queues' owners: every one, or those whose queue holds events.
  void wakeQueues(bool every);
  // What a queue's owner could not send at once goes once the socket takes it.
  void sendLater();
  void attach(wl_event_queue* queue, int wake);
  void detach(wl_event_queue* queue);

  static void onGlobalAnnounced(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                std::uint32_t version);
  static void onGlobalGone(void* data, wl_registry*, std::uint32_t name);
  static void onListed(void* data, wl_callback* callback, std::uint32_t);

  std::filesystem::path socket_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_callback* listing_ = nullptr;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Global> globals_;
  bool listed_ = false;
  bool ended_ = false;
  bool gone_ = false;
  std::function<void()> whenGone_;
  wl_seat* seat_ = nullptr;
  std::vector<std::pair<wl_event_queue*, int>> queues_;
  // Written to stop the reader, or to have it send what is queued.
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace VelunorPlatform::Linux
