#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <utility>

namespace VelunorCore::testing {

// Runs the call on a context of its own until it is done: its value.
template <typename T>
T run(boost::asio::awaitable<T> call) {
  boost::asio::io_context context;
  auto result = boost::asio::co_spawn(context, std::move(call), boost::asio::use_future);
  context.run();
  return result.get();
}

}  // namespace VelunorCore::testing
