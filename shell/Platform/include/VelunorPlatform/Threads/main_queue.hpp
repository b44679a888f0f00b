#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace VelunorPlatform {

// The main thread: a queue of work run by the thread that starts the
// program (in tests, the one the fixture names by running it), and a small
// pool of background threads beside it. The facilities that the platform
// binds to the main thread deliver their callbacks through it.
class MainQueue {
 public:
  explicit MainQueue(std::size_t backgroundThreads = 2);
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Runs the queue on the calling thread, which is the main thread from now
  // on, until stop() is called.
  void run();
  // Runs the work that is ready, on the calling thread (which is the main
  // thread from now on), and answers how many pieces of work ran.
  std::size_t poll();
  // Runs one piece of work on the calling thread (the main thread from now
  // on), waiting for one if none is ready and `wait` is set; false once
  // stop() was called. For a loop of another library that shares the main
  // thread (the Linux desktop's GLib loop), which looks at its own sources
  // between pieces; unlike run() and poll() it keeps an earlier stop().
  bool runOne(bool wait = true);
  // As above, and sets `ran` to whether a piece of work ran.
  bool runOne(bool wait, bool& ran);
  // Ends run() once the work that is running returns; later work is kept.
  void stop();

  bool isMain() const noexcept { return std::this_thread::get_id() == main_.load(); }

  // Runs the work on the main thread, after the work posted before it.
  void post(std::move_only_function<void()> work);
  // Runs the work on the main thread and returns when it is done: inline
  // when called on the main thread, else posted and waited for.
  void dispatchSync(const std::function<void()>& work);
  // Runs the work on one of the background threads.
  void postBackground(std::move_only_function<void()> work);
  // On the main thread: runs `work` on a thread of its own and, until it
  // has returned, runs the queue's work here, also after a stop(). For the
  // main thread waiting on threads that may be waiting in dispatchSync for
  // it meanwhile. Work still queued when `work` returns stays for later.
  // On any other thread `work` simply runs.
  void serveWhile(std::move_only_function<void()> work);

  // The queue's Asio parts, which main_queue_executor.hpp hands out.
  struct Parts;
  Parts& parts() noexcept { return *parts_; }

 private:
  void becomeMain() noexcept { main_.store(std::this_thread::get_id()); }

  std::unique_ptr<Parts> parts_;
  std::atomic<std::thread::id> main_{};
};

}  // namespace VelunorPlatform
