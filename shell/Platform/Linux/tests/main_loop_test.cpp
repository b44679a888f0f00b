#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <thread>
#include <vector>

#include "VelunorPlatform/Linux/common/StatusItem/status_notifier_tray.hpp"
#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// Ends the loop with a failure if the test's events never come: a limit,
// not a pause.
guint failAfterLimit(MainQueue& queue) {
  return g_timeout_add_seconds(
      10,
      [](gpointer data) -> gboolean {
        ADD_FAILURE() << "the loop did not get there within 10 s";
        static_cast<MainQueue*>(data)->stop();
        return G_SOURCE_REMOVE;
      },
      &queue);
}

struct Heard {
  MainQueue* queue = nullptr;
  std::vector<std::string> events;
  bool allOnMain = true;
  void note(std::string event) {
    allOnMain = allOnMain && queue->isMain();
    events.push_back(std::move(event));
  }
};

// Each side's sources wake the thread while it waits for the other's, and
// both run on the one main thread.
TEST(MainLoop, GLibSourcesAndTheQueuesWorkRunOnTheMainThreadInOneLoop) {
  MainQueue queue;
  MainLoop loop(queue);
  Heard heard{&queue, {}, true};
  const guint limit = failAfterLimit(queue);

  // A GLib source added by the queue's work, with nothing else to wake the
  // loop: it must still run.
  queue.post([&] {
    heard.note("queue");
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto& self = *static_cast<Heard*>(data);
          self.note("idle added by the queue");
          // An Asio timer, then a GLib one from its handler.
          auto timer =
              std::make_shared<boost::asio::steady_timer>(mainExecutor(*self.queue), std::chrono::milliseconds(1));
          timer->async_wait([&self, timer](const boost::system::error_code&) {
            self.note("asio timer");
            g_timeout_add(
                1,
                [](gpointer waited) -> gboolean {
                  auto& inner = *static_cast<Heard*>(waited);
                  inner.note("glib timeout");
                  // Work from another thread for each side while the loop waits.
                  std::thread([&inner] {
                    inner.queue->post([&inner] {
                      inner.note("posted from a thread");
                      std::thread([&inner] {
                        g_main_context_invoke(
                            nullptr,
                            [](gpointer invoked) -> gboolean {
                              auto& last = *static_cast<Heard*>(invoked);
                              last.note("invoked from a thread");
                              last.queue->stop();
                              return G_SOURCE_REMOVE;
                            },
                            &inner);
                      }).detach();
                    });
                  }).detach();
                  return G_SOURCE_REMOVE;
                },
                &self);
          });
          return G_SOURCE_REMOVE;
        },
        &heard);
  });
  loop.run();
  g_source_remove(limit);
  EXPECT_EQ(heard.events, (std::vector<std::string>{"queue", "idle added by the queue", "asio timer", "glib timeout",
                                                    "posted from a thread", "invoked from a thread"}));
  EXPECT_TRUE(heard.allOnMain);
}

// A D-Bus call made through GDBus on the main thread completes in the same
// loop: its reply comes on the bus connection's descriptor.
TEST(MainLoop, AnAsynchronousDBusCallCompletesInTheLoop) {
  MainQueue queue;
  MainLoop loop(queue);
  const guint limit = failAfterLimit(queue);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      desktop().busAddress().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(bus, nullptr) << error->message;
  struct Reply {
    MainQueue* queue;
    std::vector<std::string> names;
    bool onMain = false;
  } reply{&queue, {}, false};
  queue.post([&] {
    g_dbus_connection_call(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& self = *static_cast<Reply*>(data);
          self.onMain = self.queue->isMain();
          GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (value != nullptr) {
            GVariantIter* names = nullptr;
            const gchar* name = nullptr;
            g_variant_get(value, "(as)", &names);
            while (g_variant_iter_next(names, "&s", &name)) self.names.emplace_back(name);
            g_variant_iter_free(names);
            g_variant_unref(value);
          }
          self.queue->stop();
        },
        &reply);
  });
  loop.run();
  g_source_remove(limit);
  EXPECT_TRUE(reply.onMain);
  EXPECT_NE(std::find(reply.names.begin(), reply.names.end(), "org.a11y.Bus"), reply.names.end());
  EXPECT_NE(std::find(reply.names.begin(), reply.names.end(), "org.freedesktop.secrets"), reply.names.end());
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A descriptor GLib names that the loop cannot watch (as one a thread
// sharing the context closed since GLib named it; here, one the queue's
// reactor watches already) ends neither the loop nor the program: GLib is
// asked again, and its source still runs once the descriptor is ready.
TEST(MainLoop, ADescriptorTheLoopCannotWatchIsLookedAtAgain) {
  MainQueue queue;
  MainLoop loop(queue);
  const guint limit = failAfterLimit(queue);
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  boost::asio::posix::stream_descriptor taken(mainExecutor(queue), ends[0]);
  struct Read {
    MainQueue* queue;
    bool heard = false;
  } read{&queue};
  const guint source = g_unix_fd_add(
      ends[0], G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto& self = *static_cast<Read*>(data);
        self.heard = true;
        self.queue->stop();
        return G_SOURCE_REMOVE;
      },
      &read);
  // Written only after the loop has looked at the descriptor unready, by a
  // GLib timeout the loop serves.
  g_timeout_add(
      20,
      [](gpointer end) -> gboolean {
        EXPECT_EQ(::write(*static_cast<int*>(end), "x", 1), 1);
        return G_SOURCE_REMOVE;
      },
      &ends[1]);
  EXPECT_NO_THROW(loop.run());
  g_source_remove(limit);
  EXPECT_TRUE(read.heard);
  if (!read.heard) g_source_remove(source);
  taken.release();
  ::close(ends[0]);
  ::close(ends[1]);
}

// Wakes the loop `times` times through a GLib source on a pipe, each byte
// written by a thread once the loop took the one before, so that the loop
// waits in between; `heard` is told each time, on the main thread. Ends the
// loop after the last.
void wakeTimes(MainLoop& loop, MainQueue& queue, int times, const std::function<void(int)>& heard) {
  const guint limit = failAfterLimit(queue);
  int data[2] = {-1, -1};
  int acks[2] = {-1, -1};
  ASSERT_EQ(::pipe(data), 0);
  ASSERT_EQ(::pipe(acks), 0);
  struct Count {
    MainQueue* queue;
    const std::function<void(int)>* heard;
    int times;
    int ack;
    int seen = 0;
  } count{&queue, &heard, times, acks[1]};
  const guint source = g_unix_fd_add(
      data[0], G_IO_IN,
      [](gint fd, GIOCondition, gpointer opaque) -> gboolean {
        auto& self = *static_cast<Count*>(opaque);
        char byte = 0;
        EXPECT_EQ(::read(fd, &byte, 1), 1);
        (*self.heard)(++self.seen);
        if (self.seen == self.times) {
          self.queue->stop();
          return G_SOURCE_REMOVE;
        }
        EXPECT_EQ(::write(self.ack, "a", 1), 1);
        return G_SOURCE_CONTINUE;
      },
      &count);
  std::thread writer([&] {
    for (int i = 0; i < times; ++i) {
      EXPECT_EQ(::write(data[1], "d", 1), 1);
      char byte = 0;
      if (i + 1 < times && ::read(acks[0], &byte, 1) != 1) return;
    }
  });
  loop.run();
  // A writer still waiting for an acknowledgement (the loop gave up) ends.
  ::close(acks[1]);
  writer.join();
  g_source_remove(limit);
  EXPECT_EQ(count.seen, times);
  if (count.seen != times) g_source_remove(source);
  for (const int fd : {data[0], data[1], acks[0]}) ::close(fd);
}

// A descriptor GLib keeps naming is registered with the queue's reactor
// once, however many times its source wakes the loop and is dispatched.
TEST(MainLoop, ADescriptorIsRegisteredOnceAcrossManyWakes) {
  MainQueue queue;
  MainLoop loop(queue);
  std::size_t afterFirst = 0;
  std::size_t afterLast = 0;
  wakeTimes(loop, queue, 40, [&](int seen) {
    if (seen == 1) afterFirst = loop.descriptorRegistrations();
    afterLast = loop.descriptorRegistrations();
  });
  EXPECT_GT(afterFirst, 0U);
  EXPECT_EQ(afterLast, afterFirst);
}

// The tray's items are looked at once per turn of work, not on every pass
// of the loop: each wake here is one dispatch, which is followed by the
// loop's own look for more and its wait, and neither is work.
TEST(MainLoop, TheTraysMenuIsLookedAtOncePerTurnOfWork) {
  MainQueue queue;
  MainLoop loop(queue);
  const DrawnSymbols symbols;
  StatusNotifierTray bar(symbols);
  const auto item = bar.statusItem(StatusItemLength::square);
  item->menu = std::make_shared<Menu>();
  item->menu->addItem(std::make_shared<MenuItem>(
      "Quit", [](MenuItem&) {}, ""));
  constexpr int wakes = 40;
  std::size_t atFirst = 0;
  std::size_t atLast = 0;
  wakeTimes(loop, queue, wakes, [&](int seen) {
    if (seen == 1) atFirst = bar.menuReads();
    atLast = bar.menuReads();
  });
  // Once per wake, and a few times for the bus's own messages to the bar
  // meanwhile; a look on every pass made it twice per wake.
  EXPECT_LT(atLast - atFirst, static_cast<std::size_t>(wakes + wakes / 2));
}

// A source that holds something from its preparation to its check, as
// GTK's Wayland source holds its compositor connection's read: the
// queue's work that runs while the loop waits finds it given back.
struct HeldFromPrepareToCheck {
  GSource source;
  int held;
  int heldAtWork;
  MainQueue* queue;
  bool posting;
};

TEST(MainLoop, TheQueuesWorkRunsOnlyOnceGLibsPreparationWasChecked) {
  MainQueue queue;
  MainLoop loop(queue);
  static GSourceFuncs funcs{[](GSource* base, gint* timeout) -> gboolean {
                              auto& self = *reinterpret_cast<HeldFromPrepareToCheck*>(base);
                              *timeout = -1;
                              ++self.held;
                              // Once the loop has prepared with nothing ready, work arrives from
                              // another thread while it waits.
                              if (!self.posting) {
                                self.posting = true;
                                std::thread([&self] {
                                  self.queue->post([&self] {
                                    self.heldAtWork = self.held;
                                    self.queue->stop();
                                  });
                                }).detach();
                              }
                              return FALSE;
                            },
                            [](GSource* base) -> gboolean {
                              --reinterpret_cast<HeldFromPrepareToCheck*>(base)->held;
                              return FALSE;
                            },
                            [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                            nullptr,
                            nullptr,
                            nullptr};
  GSource* source = g_source_new(&funcs, sizeof(HeldFromPrepareToCheck));
  auto& held = *reinterpret_cast<HeldFromPrepareToCheck*>(source);
  held.held = 0;
  held.heldAtWork = -1;
  held.queue = &queue;
  held.posting = false;
  g_source_attach(source, nullptr);
  const guint limit = failAfterLimit(queue);
  loop.run();
  g_source_remove(limit);
  EXPECT_EQ(held.heldAtWork, 0);
  g_source_destroy(source);
  g_source_unref(source);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
