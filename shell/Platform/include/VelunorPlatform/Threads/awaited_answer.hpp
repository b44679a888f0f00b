#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <utility>

namespace VelunorPlatform {

// A call that answers through a callback, awaited: `start` is handed the
// callback, which may run on any thread, at once or later; the awaiting
// coroutine resumes on its own executor with the value, never inside
// `start`. `start` must capture nothing that owns memory: the compiler may
// destroy the temporaries of an awaited expression twice.
template <typename T, typename Start>
boost::asio::awaitable<T> awaitedAnswer(Start start) {
  namespace asio = boost::asio;
  return asio::async_initiate<decltype(asio::use_awaitable), void(T)>(
      [start = std::move(start)](auto handler) mutable {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        start(std::move_only_function<void(T)>([shared](T value) {
          auto work = std::move(*shared);
          auto executor = asio::get_associated_executor(work);
          asio::post(executor, [work = std::move(work), value = std::move(value)]() mutable {
            std::move(work)(std::move(value));
          });
        }));
      },
      asio::use_awaitable);
}

}  // namespace VelunorPlatform
