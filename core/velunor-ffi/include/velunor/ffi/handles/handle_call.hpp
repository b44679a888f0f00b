#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <utility>

#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/ffi/call_frame.hpp"

namespace velunor::ffi::handles {

template <typename T>
using ClientResult = std::expected<T, client::error::ClientError>;

namespace detail {

// The runtime the futures of handle calls wait on.
const async::RuntimeHandle& waiting_runtime();

template <typename T>
boost::asio::awaitable<ClientResult<T>> answered(ClientResult<T> result) {
  co_return result;
}

// Spawns the body on the core's runtime when the future is first polled and
// waits for it; dropping the wait aborts it, and a body that was aborted or
// threw is Cancelled.
template <typename T>
boost::asio::awaitable<ClientResult<T>> on_core(async::RuntimeHandle runtime,
                                                boost::asio::awaitable<ClientResult<T>> body) {
  auto joined = async::spawn_abort_on_drop(runtime, std::move(body)).join();
  co_return co_await std::move(joined);
}

}  // namespace detail

// The frame of every asynchronous handle operation: Cancelled at once,
// spawning nothing, once the core's shutdown has begun; otherwise the body
// as one task on the core's runtime. The body holds copies of everything it
// uses, so releasing the handle does not stop it.
template <typename T>
AsyncWork<ClientResult<T>> handle_call(const std::shared_ptr<async::CoreRuntime>& runtime,
                                       boost::asio::awaitable<ClientResult<T>> body) {
  if (runtime->is_stopping()) {
    return {detail::waiting_runtime(), detail::answered<T>(std::unexpected(client::error::ClientError::cancelled()))};
  }
  return {detail::waiting_runtime(), detail::on_core<T>(runtime->handle(), std::move(body))};
}

}  // namespace velunor::ffi::handles
