// The process's connection to a Wayland compositor shared by users on two
// threads at once: each queue's events are handled on the thread that owns
// it and no other, and neither thread's waits are lost to the other's.
// Skipped in an X11 session.
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_event_queue.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// A seat of the queue's own, and the threads its events were handled on
// (the compositor tells a new seat its capabilities at once).
struct SeatOnQueue {
  explicit SeatOnQueue(WaylandEventQueue& queue) {
    const auto offered = queue.connection().global("wl_seat");
    if (!offered) return;
    seat = static_cast<wl_seat*>(queue.bind(*offered, wl_seat_interface, 1));
    static constexpr wl_seat_listener listener{
        [](void* data, wl_seat*, std::uint32_t) {
          static_cast<SeatOnQueue*>(data)->handledOn.push_back(std::this_thread::get_id());
        },
        [](void*, wl_seat*, const char*) {}};
    wl_seat_add_listener(seat, &listener, this);
  }
  ~SeatOnQueue() {
    if (seat != nullptr) wl_seat_destroy(seat);
  }
  SeatOnQueue(const SeatOnQueue&) = delete;
  SeatOnQueue& operator=(const SeatOnQueue&) = delete;

  wl_seat* seat = nullptr;
  std::vector<std::thread::id> handledOn;
};

// A connection to the session's compositor, its globals listed.
std::shared_ptr<WaylandConnection> sessionCompositor() {
  const auto socket = waylandSocket(SessionVariables::ofThisProcess());
  return socket ? WaylandConnection::open(*socket, testing::TestEditor::answerLimit) : nullptr;
}

// Both threads wait for the compositor over and over, each on its own
// queue, so that each often finds the events the other thread's passes
// came for and its own among them.
TEST(WaylandConnection, EachQueuesEventsAreHandledOnTheThreadThatOwnsItAndNoWaitIsLost) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  const auto compositor = sessionCompositor();
  ASSERT_TRUE(compositor);
  constexpr int rounds = 200;

  int otherAnswered = 0;
  std::vector<std::thread::id> otherHandledOn;
  std::thread::id otherThread;
  std::thread other([&] {
    WaylandEventQueue queue(compositor);
    SeatOnQueue seat(queue);
    // Up to the first wait that is not answered.
    while (otherAnswered < rounds && queue.roundtrip(testing::TestEditor::answerLimit)) ++otherAnswered;
    otherHandledOn = seat.handledOn;
    otherThread = std::this_thread::get_id();
  });
  WaylandEventQueue queue(compositor);
  SeatOnQueue seat(queue);
  int answered = 0;
  while (answered < rounds && queue.roundtrip(testing::TestEditor::answerLimit)) ++answered;
  other.join();

  EXPECT_EQ(answered, rounds);
  EXPECT_EQ(otherAnswered, rounds);
  ASSERT_NE(seat.seat, nullptr);
  EXPECT_EQ(seat.handledOn, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(otherHandledOn, std::vector<std::thread::id>{otherThread});
  EXPECT_FALSE(compositor->failed());
}

// A main loop that watches its queue is woken for its events, though the
// connection's reader read them: a seat's first events arrive with no
// wait of the loop's own.
TEST(WaylandConnection, AMainLoopWatchingItsQueueIsWokenForItsEvents) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  const auto compositor = sessionCompositor();
  ASSERT_TRUE(compositor);
  WaylandEventQueue queue(compositor);
  SeatOnQueue seat(queue);
  ASSERT_NE(seat.seat, nullptr);
  ASSERT_TRUE(queue.flush());
  const auto watch = g_unix_fd_add(
      queue.fd(), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        return static_cast<WaylandEventQueue*>(data)->dispatch() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &queue);
  EXPECT_TRUE(testing::runMainContextUntil([&] { return !seat.handledOn.empty(); }));
  g_source_remove(watch);
}

// A stand-in for a compositor at a socket of the test's own, which takes
// one connection and, as the test says, ends (closes it) or first tells the
// client of a protocol error on its display, as a compositor that refuses a
// request does.
class StandInCompositor {
 public:
  StandInCompositor() {
    folder_ = std::filesystem::temp_directory_path() / ("velunor-stand-in-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    socket_ = folder_ / "wayland-0";
    listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    if (::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening_, 1) != 0) {
      ::close(listening_);
      listening_ = -1;
    }
  }
  ~StandInCompositor() {
    if (client_ >= 0) ::close(client_);
    if (listening_ >= 0) ::close(listening_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  StandInCompositor(const StandInCompositor&) = delete;
  StandInCompositor& operator=(const StandInCompositor&) = delete;

  const std::filesystem::path& socket() const { return socket_; }
  bool listening() const { return listening_ >= 0; }
  // The client's connection, taken once the client has made it (it has).
  bool accept() {
    client_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  // wl_display.error (object 1, opcode 0) on the display itself.
  bool tellProtocolError() {
    const std::uint32_t event[] = {1, (24u << 16) | 0u, 1, 0, 4, 0};
    std::uint32_t words[6];
    std::memcpy(words, event, sizeof words);
    std::memcpy(&words[5], "bad", 4);
    return ::send(client_, words, sizeof words, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof words);
  }
  void end() {
    ::close(client_);
    client_ = -1;
    ::close(listening_);
    listening_ = -1;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  int listening_ = -1;
  int client_ = -1;
};

// A compositor that ends tells the connection's owner so, once, on the
// connection's own thread, and one asked afterwards at once; one that
// refused a request of the connection's (a protocol error) ended only the
// connection, and tells nothing.
TEST(WaylandConnection, ACompositorThatEndsIsToldOnceAndAProtocolErrorIsNot) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "a protocol error" : "the compositor ended");
    StandInCompositor compositor;
    ASSERT_TRUE(compositor.listening());
    const auto connection = WaylandConnection::connect(compositor.socket());
    ASSERT_TRUE(connection);
    std::mutex lock;
    std::vector<std::thread::id> toldOn;
    connection->whenCompositorGone([&] {
      const std::scoped_lock held(lock);
      toldOn.push_back(std::this_thread::get_id());
    });
    ASSERT_TRUE(compositor.accept());
    if (refused) ASSERT_TRUE(compositor.tellProtocolError());
    compositor.end();
    // Answers as the connection ends: never listed.
    EXPECT_FALSE(connection->listed(testing::TestEditor::answerLimit));
    EXPECT_TRUE(connection->failed());
    std::vector<std::thread::id> told;
    {
      const std::scoped_lock held(lock);
      told = toldOn;
    }
    if (refused) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front(), std::this_thread::get_id());
    bool toldAgain = false;
    connection->whenCompositorGone([&] { toldAgain = true; });
    EXPECT_TRUE(toldAgain);
  }
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
