#include "VelunorPlatform/Linux/Threads/main_loop.hpp"

#include <glib.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorPlatform::Linux {

namespace asio = boost::asio;

namespace {

bool sameDescriptors(const std::vector<GPollFD>& a, const std::vector<GPollFD>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].fd != b[i].fd || a[i].events != b[i].events) return false;
  return true;
}

}  // namespace

struct MainLoop::State {
  explicit State(MainQueue& mainQueue)
      : queue(mainQueue), context(g_main_context_default()), executor(mainExecutor(mainQueue)), timer(executor) {}

  MainQueue& queue;
  GMainContext* context;
  asio::any_io_executor executor;
  std::vector<GPollFD> descriptors;
  // What the waits below cover, while they are armed.
  std::vector<GPollFD> armed;
  bool isArmed = false;
  std::vector<std::unique_ptr<asio::posix::stream_descriptor>> watches;
  asio::steady_timer timer;
  std::optional<asio::steady_timer::time_point> timerDue;
  // Set by the waits when GLib's side has something; each arming has its
  // own flag, so a wait that ends after it was cancelled changes nothing.
  std::shared_ptr<bool> woke = std::make_shared<bool>(false);
  // How many cancelled waits have completed. Each such completion is a turn
  // of the queue of its own that did nothing: the loop waits again at once
  // rather than make another pass over GLib's sources, whose preparation
  // (every source's, on every pass) would otherwise run once per cancelled
  // wait, several times after each event.
  std::shared_ptr<std::size_t> endedWaits = std::make_shared<std::size_t>(0);

  // Runs one piece of the queue's work, waiting for one when `wait` is set;
  // the completions of cancelled waits are passed over. False once the
  // queue was stopped.
  bool runWork(bool wait) {
    while (true) {
      const auto endedBefore = *endedWaits;
      if (!queue.runOne(wait)) return false;
      if (*endedWaits == endedBefore) return true;
    }
  }

  auto waitHandler() {
    return [flag = woke, ended = endedWaits](const boost::system::error_code& error) {
      if (error == asio::error::operation_aborted)
        ++*ended;
      else if (!error)
        *flag = true;
    };
  }

  void disarm() {
    for (auto& watch : watches) {
      watch->cancel();
      watch->release();
    }
    watches.clear();
    timer.cancel();
    timerDue.reset();
    isArmed = false;
    woke = std::make_shared<bool>(false);
  }

  // Waits (through the main queue's own reactor) for GLib's descriptors and
  // its next time-out. Waits already armed for the same descriptors stay:
  // re-arming them after every piece of the queue's work would cost a
  // registration each time. False, with nothing armed, when a descriptor
  // GLib named is closed by now: a thread that shares the context (the
  // accessibility and bus libraries' connections) closed it since, and
  // GLib, asked again, names what it has then.
  bool arm(gint timeout) {
    if (!isArmed || !sameDescriptors(armed, descriptors)) {
      disarm();
      std::map<int, gushort> wanted;
      for (const auto& entry : descriptors) wanted[entry.fd] |= entry.events;
      for (const auto& [fd, events] : wanted) {
        auto watch = std::make_unique<asio::posix::stream_descriptor>(executor);
        boost::system::error_code assigned;
        watch->assign(fd, assigned);
        if (assigned) {
          disarm();
          return false;
        }
        const auto done = waitHandler();
        if ((events & (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR)) != 0)
          watch->async_wait(asio::posix::stream_descriptor::wait_read, done);
        if ((events & G_IO_OUT) != 0) watch->async_wait(asio::posix::stream_descriptor::wait_write, done);
        watches.push_back(std::move(watch));
      }
      armed = descriptors;
      isArmed = true;
    }
    if (timeout < 0) return true;
    const auto due = asio::steady_timer::clock_type::now() + std::chrono::milliseconds(timeout);
    // A timer due no later stays (an early wake only looks again); moving it
    // each time would end its wait, which wakes the loop, which moves it.
    if (timerDue && *timerDue <= due) return true;
    timerDue = due;
    timer.expires_at(due);
    timer.async_wait(waitHandler());
    return true;
  }
};

MainLoop::MainLoop(MainQueue& queue) : state_(std::make_unique<State>(queue)) {}

MainLoop::~MainLoop() = default;

void MainLoop::run() {
  auto& state = *state_;
  // As the queue's own run(): an earlier stop() is over, and the ready work
  // runs first.
  state.queue.poll();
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
    // GLib's sources are level-triggered: what is ready already is seen
    // here, not by a wait.
    const gint polled = g_poll(state.descriptors.data(), static_cast<guint>(state.descriptors.size()), 0);
    if (prepared || polled > 0 || timeout == 0) {
      if (g_main_context_check(state.context, maxPriority, state.descriptors.data(),
                               static_cast<gint>(state.descriptors.size())))
        g_main_context_dispatch(state.context);
      state.disarm();
      // The queue's ready work takes its turn between GLib's.
      if (!state.runWork(false)) break;
      continue;
    }
    if (!state.arm(timeout)) {
      if (!state.runWork(false)) break;
      continue;
    }
    if (!state.runWork(true)) break;
    if (*state.woke) state.disarm();
  }
  state.disarm();
  g_main_context_release(state.context);
}

}  // namespace VelunorPlatform::Linux
