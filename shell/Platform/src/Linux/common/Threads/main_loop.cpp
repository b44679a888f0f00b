#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorPlatform::Linux {

namespace asio = boost::asio;

struct MainLoop::State {
  explicit State(MainQueue& mainQueue)
      : queue(mainQueue), context(g_main_context_default()), executor(mainExecutor(mainQueue)), timer(executor) {}

  // One descriptor GLib named, registered with the queue's reactor for as
  // long as GLib keeps naming it: a registration costs the reactor a call
  // into the kernel each way, so it is not made again for every wait.
  struct Watch {
    int fd = -1;
    gushort events = 0;
    // The open file behind the number: one closed and replaced under the
    // same number is another file, which the reactor's registration no
    // longer covers.
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<asio::posix::stream_descriptor> descriptor;
    // Whether a wait of each kind is under way.
    std::shared_ptr<bool> readPending = std::make_shared<bool>(false);
    std::shared_ptr<bool> writePending = std::make_shared<bool>(false);
  };

  MainQueue& queue;
  GMainContext* context;
  asio::any_io_executor executor;
  std::vector<GPollFD> descriptors;
  std::vector<Watch> watches;
  asio::steady_timer timer;
  std::optional<asio::steady_timer::time_point> timerDue;
  std::shared_ptr<bool> timerPending = std::make_shared<bool>(false);
  // How many cancelled waits have completed. Each such completion is a turn
  // of the queue of its own that did nothing: the loop waits again at once
  // rather than make another pass over GLib's sources, whose preparation
  // (every source's, on every pass) would otherwise run once per cancelled
  // wait.
  std::shared_ptr<std::size_t> endedWaits = std::make_shared<std::size_t>(0);
  // How many waits have ended with their descriptor ready or their time due:
  // the loop's own turns, which run nothing of anyone else's.
  std::shared_ptr<std::size_t> wokenWaits = std::make_shared<std::size_t>(0);
  std::size_t registrations = 0;
  std::uint64_t workTurns = 0;

  // Runs one piece of the queue's work, waiting for one when `wait` is set;
  // the completions of cancelled waits are passed over. False once the
  // queue was stopped.
  bool runWork(bool wait) {
    while (true) {
      const auto endedBefore = *endedWaits;
      const auto wokenBefore = *wokenWaits;
      bool ran = false;
      if (!queue.runOne(wait, ran)) return false;
      if (*endedWaits != endedBefore) continue;
      if (ran && *wokenWaits == wokenBefore) ++workTurns;
      return true;
    }
  }

  auto waitHandler(std::shared_ptr<bool> pending) {
    *pending = true;
    return
        [ended = endedWaits, woken = wokenWaits, pending = std::move(pending)](const boost::system::error_code& error) {
          *pending = false;
          if (error == asio::error::operation_aborted)
            ++*ended;
          else
            ++*woken;
        };
  }

  static void drop(Watch& watch) {
    watch.descriptor->cancel();
    watch.descriptor->release();
  }

  void disarm() {
    for (auto& watch : watches) drop(watch);
    watches.clear();
    timer.cancel();
    timerDue.reset();
  }

  // Waits (through the main queue's own reactor) for GLib's descriptors and
  // its next time-out. A descriptor GLib named before keeps its
  // registration, and a wait still under way stays; only a wait that ended
  // is started again. False, with nothing armed, when a descriptor GLib
  // named is closed by now: a thread that shares the context (the
  // accessibility and bus libraries' connections) closed it since, and
  // GLib, asked again, names what it has then.
  bool arm() {
    std::map<int, gushort> wanted;
    for (const auto& entry : descriptors) wanted[entry.fd] |= entry.events;
    std::vector<Watch> kept;
    kept.reserve(wanted.size());
    for (auto& watch : watches) {
      const auto named = wanted.find(watch.fd);
      struct stat now {};
      const bool same = named != wanted.end() && named->second == watch.events && ::fstat(watch.fd, &now) == 0 &&
                        now.st_dev == watch.device && now.st_ino == watch.inode;
      if (same)
        kept.push_back(std::move(watch));
      else
        drop(watch);
    }
    watches = std::move(kept);
    for (const auto& [fd, events] : wanted) {
      if (std::ranges::any_of(watches, [fd](const Watch& watch) { return watch.fd == fd; })) continue;
      Watch watch;
      watch.fd = fd;
      watch.events = events;
      struct stat now {};
      if (::fstat(fd, &now) != 0) {
        disarm();
        return false;
      }
      watch.device = now.st_dev;
      watch.inode = now.st_ino;
      watch.descriptor = std::make_unique<asio::posix::stream_descriptor>(executor);
      boost::system::error_code assigned;
      watch.descriptor->assign(fd, assigned);
      if (assigned) {
        disarm();
        return false;
      }
      ++registrations;
      watches.push_back(std::move(watch));
    }
    for (auto& watch : watches) {
      if ((watch.events & (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR)) != 0 && !*watch.readPending)
        watch.descriptor->async_wait(asio::posix::stream_descriptor::wait_read, waitHandler(watch.readPending));
      if ((watch.events & G_IO_OUT) != 0 && !*watch.writePending)
        watch.descriptor->async_wait(asio::posix::stream_descriptor::wait_write, waitHandler(watch.writePending));
    }
    return true;
  }

  // Wakes the loop when GLib's next time-out is due (none for a negative
  // one).
  void armTimer(gint timeout) {
    if (timeout < 0) return;
    const auto due = asio::steady_timer::clock_type::now() + std::chrono::milliseconds(timeout);
    // A timer due no later stays (an early wake only looks again); moving it
    // each time would end its wait, which wakes the loop, which moves it.
    if (timerDue && *timerDue <= due && *timerPending) return;
    timerDue = due;
    timer.expires_at(due);
    // A flag of its own: the wait the move ended completes later.
    timerPending = std::make_shared<bool>(false);
    timer.async_wait(waitHandler(timerPending));
  }
};

namespace {
thread_local const MainLoop* runningHere = nullptr;
}  // namespace

MainLoop::MainLoop(MainQueue& queue) : state_(std::make_unique<State>(queue)) {}

MainLoop::~MainLoop() = default;

void MainLoop::run() {
  auto& state = *state_;
  // As the queue's own run(): an earlier stop() is over, and the ready work
  // runs first.
  state.workTurns += state.queue.poll();
  const auto* outer = std::exchange(runningHere, this);
  if (!g_main_context_acquire(state.context))
    VelunorShellSupport::stopProcess("the GLib main context is run by another thread");
  while (true) {
    gint maxPriority = 0;
    const gboolean prepared = g_main_context_prepare(state.context, &maxPriority);
    gint timeout = -1;
    if (state.descriptors.size() < 8) state.descriptors.resize(8);
    while (true) {
      const auto needed = static_cast<std::size_t>(g_main_context_query(
          state.context, maxPriority, &timeout, state.descriptors.data(), static_cast<gint>(state.descriptors.size())));
      if (needed <= state.descriptors.size()) {
        state.descriptors.resize(needed);
        break;
      }
      state.descriptors.resize(needed);
    }
    // The waits are started before GLib's descriptors are looked at: the
    // reactor hears a descriptor become ready only while a wait is under
    // way, and what was ready before is seen here (GLib's sources are
    // level-triggered).
    const bool armed = state.arm();
    const gint polled = g_poll(state.descriptors.data(), static_cast<guint>(state.descriptors.size()), 0);
    // Every preparation is ended by its check before the queue's work runs,
    // ready or not: a source may hold something from its preparation to its
    // check (GTK's Wayland source holds the compositor connection's read,
    // and a roundtrip the queue's work makes on that connection meanwhile
    // would wait for it forever).
    const bool ready = g_main_context_check(state.context, maxPriority, state.descriptors.data(),
                                            static_cast<gint>(state.descriptors.size())) != FALSE;
    if (ready) {
      g_main_context_dispatch(state.context);
      ++state.workTurns;
    }
    if (ready || prepared || polled > 0 || timeout == 0) {
      // The queue's ready work takes its turn between GLib's.
      if (!state.runWork(false)) break;
      continue;
    }
    // A descriptor that could not be watched: GLib is asked again.
    if (!armed) {
      if (!state.runWork(false)) break;
      continue;
    }
    state.armTimer(timeout);
    if (!state.runWork(true)) break;
  }
  state.disarm();
  g_main_context_release(state.context);
  runningHere = outer;
}

std::size_t MainLoop::descriptorRegistrations() const noexcept { return state_->registrations; }

std::uint64_t MainLoop::workTurns() const noexcept { return state_->workTurns; }

const MainLoop* MainLoop::runningOnThisThread() noexcept { return runningHere; }

}  // namespace VelunorPlatform::Linux
