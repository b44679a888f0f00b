#include "VelunorCore/core_call_async.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <mutex>
#include <optional>

namespace VelunorCore {

class ParkedContinuation {
 public:
  // From the callback: resume the waiting task, or keep the code for it.
  void resume(std::int8_t code) {
    std::move_only_function<void(std::int8_t)> waiting;
    {
      std::lock_guard lock(mutex_);
      if (!waiting_) {
        code_ = code;
        return;
      }
      waiting = std::move(waiting_);
    }
    waiting(code);
  }

  boost::asio::awaitable<std::int8_t> wait() {
    return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::int8_t)>(
        [this](auto handler) {
          // The task goes on on its own executor, never on the core's thread.
          auto executor = boost::asio::get_associated_executor(handler);
          auto resumeOn = [executor, handler = std::move(handler)](std::int8_t code) mutable {
            boost::asio::post(executor, [handler = std::move(handler), code]() mutable { std::move(handler)(code); });
          };
          std::unique_lock lock(mutex_);
          if (code_) {
            const auto code = *code_;
            lock.unlock();
            resumeOn(code);
            return;
          }
          waiting_ = std::move(resumeOn);
        },
        boost::asio::use_awaitable);
  }

 private:
  std::mutex mutex_;
  std::optional<std::int8_t> code_;
  std::move_only_function<void(std::int8_t)> waiting_;
};

BoundaryHandleMap<std::shared_ptr<ParkedContinuation>>& boundaryContinuationHandleMap() {
  static auto* map = new BoundaryHandleMap<std::shared_ptr<ParkedContinuation>>();  // lives for the process
  return *map;
}

extern "C" void boundaryFutureContinuationCallback(std::uint64_t handle, std::int8_t pollCode) {
  std::shared_ptr<ParkedContinuation> parked;
  try {
    parked = boundaryContinuationHandleMap().remove(handle);
  } catch (const BoundaryInternalError&) {
    return;
  }
  parked->resume(pollCode);
}

namespace detail {

boost::asio::awaitable<void> pollUntilReady(std::uint64_t future, FuturePoll poll) {
  const bool throwing = co_await boost::asio::this_coro::throw_if_cancelled();
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    auto parked = std::make_shared<ParkedContinuation>();
    const auto handle = boundaryContinuationHandleMap().insert(parked);
    poll(future, boundaryFutureContinuationCallback, handle);
    const auto code = co_await parked->wait();
    if (code == 0) break;
  }
  co_await boost::asio::this_coro::throw_if_cancelled(throwing);
}

}  // namespace detail

}  // namespace VelunorCore
