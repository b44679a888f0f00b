// The process's connection to a Wayland compositor shared by users on two
// threads at once: each queue's events are handled on the thread that owns
// it and no other, and neither thread's waits are lost to the other's.
// Skipped in an X11 session.
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <wayland-client.h>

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

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
