#include "VelunorPlatform/Threads/main_queue.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <future>
#include <optional>
#include <thread>

#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorPlatform {

namespace asio = boost::asio;

struct MainQueue::Parts {
  explicit Parts(std::size_t threads) : pool(threads == 0 ? 1 : threads) {}

  asio::io_context context;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard{context.get_executor()};
  asio::thread_pool pool;
};

MainQueue::MainQueue(std::size_t backgroundThreads) : parts_(std::make_unique<Parts>(backgroundThreads)) {}

MainQueue::~MainQueue() {
  parts_->pool.stop();
  parts_->pool.join();
}

void MainQueue::run() {
  becomeMain();
  parts_->context.restart();
  parts_->context.run();
}

std::size_t MainQueue::poll() {
  becomeMain();
  parts_->context.restart();
  return parts_->context.poll();
}

bool MainQueue::runOne(bool wait) {
  bool ran = false;
  return runOne(wait, ran);
}

bool MainQueue::runOne(bool wait, bool& ran) {
  becomeMain();
  const auto pieces = wait ? parts_->context.run_one() : parts_->context.poll_one();
  ran = pieces > 0;
  return ran || !parts_->context.stopped();
}

void MainQueue::stop() { parts_->context.stop(); }

void MainQueue::post(std::move_only_function<void()> work) {
  asio::post(parts_->context, [work = std::move(work)]() mutable { work(); });
}

void MainQueue::dispatchSync(const std::function<void()>& work) {
  if (isMain()) {
    work();
    return;
  }
  std::promise<void> done;
  post([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

void MainQueue::serveWhile(std::move_only_function<void()> work) {
  // Elsewhere the main thread is free to serve the queue itself.
  if (!isMain()) {
    work();
    return;
  }
  // Set only by the wake-up posted behind `work`, so that the loop below
  // sees it on this thread.
  bool done = false;
  std::thread waiter([&] {
    work();
    post([&done] { done = true; });
  });
  // A stop() keeps run_one from running anything: the queue is served
  // through it, and the stop is kept for whoever runs the queue next.
  bool stopped = false;
  while (!done) {
    if (parts_->context.stopped()) {
      stopped = true;
      parts_->context.restart();
    }
    (void)parts_->context.run_one();
  }
  waiter.join();
  if (stopped) parts_->context.stop();
}

void MainQueue::postBackground(std::move_only_function<void()> work) {
  asio::post(parts_->pool, [work = std::move(work)]() mutable { work(); });
}

asio::any_io_executor mainExecutor(MainQueue& queue) { return queue.parts().context.get_executor(); }

asio::any_io_executor backgroundExecutor(MainQueue& queue) { return queue.parts().pool.get_executor(); }

}  // namespace VelunorPlatform
