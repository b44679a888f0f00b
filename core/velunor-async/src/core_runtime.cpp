#include "velunor/async/core_runtime.hpp"

#include <ostream>

#include "scheduler.hpp"

namespace velunor::async {

std::ostream& operator<<(std::ostream& out, BlockingError error) {
  switch (error) {
    case BlockingError::Threw:
      return out << "Threw";
    case BlockingError::NotRun:
      return out << "NotRun";
  }
  return out << "BlockingError(" << static_cast<int>(error) << ")";
}

namespace detail {

bool submit_blocking(Scheduler& scheduler, std::move_only_function<void()> job) {
  return scheduler.submit_blocking(std::move(job));
}

boost::asio::any_io_executor scheduler_executor(Scheduler& scheduler) { return scheduler.io.get_executor(); }

}  // namespace detail

std::expected<std::shared_ptr<CoreRuntime>, std::error_code> CoreRuntime::with_workers(std::size_t workers,
                                                                                       std::string_view thread_name) {
  if (workers == 0 || thread_name.find('\0') != std::string_view::npos) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  std::string name = detail::thread_name_for(thread_name);
  auto scheduler = detail::Scheduler::start(workers, name);
  if (!scheduler) return std::unexpected(scheduler.error());
  return std::shared_ptr<CoreRuntime>(new CoreRuntime(std::move(*scheduler), std::move(name)));
}

CoreRuntime::CoreRuntime(std::shared_ptr<detail::Scheduler> scheduler, std::string thread_name)
    : thread_name_(std::move(thread_name)), handle_(scheduler), scheduler_(std::move(scheduler)) {}

CoreRuntime::~CoreRuntime() { shutdown(); }

void CoreRuntime::shutdown() {
  stopping_.store(true, std::memory_order_release);
  if (scheduler_->shutdown()) stopped_.send(true);
}

bool CoreRuntime::shutdown_and_join() {
  shutdown();
  return scheduler_->join_threads();
}

void CoreRuntime::shutdown_after(boost::asio::awaitable<void> cleanup) {
  if (stopping_.exchange(true, std::memory_order_acq_rel)) return;  // `cleanup` is dropped unrun
  auto run = [](std::shared_ptr<CoreRuntime> self, boost::asio::awaitable<void> work) -> boost::asio::awaitable<void> {
    try {
      co_await std::move(work);
    } catch (...) {
      // A failing clean-up still ends in a stopped runtime.
    }
    self->shutdown();
  };
  (void)handle_.spawn(run(shared_from_this(), std::move(cleanup)));
}

}  // namespace velunor::async
