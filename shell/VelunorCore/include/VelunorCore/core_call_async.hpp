#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <source_location>
#include <type_traits>
#include <utility>

#include "VelunorCore/boundary_handle_map.hpp"
#include "VelunorCore/core_call.hpp"
#include "velunor/ffi/generated/velunor_core.h"

// Asynchronous calls: the core answers a future at once, the shell polls it
// with a continuation until it is ready, then completes and frees it.
namespace VelunorCore {

// One waiting poll: resumed once with the poll code, possibly before the
// wait has begun (then the wait ends at once).
class ParkedContinuation;

// The parked polls, under odd handles like every shell table.
BoundaryHandleMap<std::shared_ptr<ParkedContinuation>>& boundaryContinuationHandleMap();

// Handed to every poll: takes the parked poll out of the table and resumes
// its task on the task's own executor (never here, on the core's thread).
// An unknown handle is ignored.
extern "C" void boundaryFutureContinuationCallback(std::uint64_t handle, std::int8_t pollCode);

using FuturePoll = void (*)(std::uint64_t, CoreFutureContinuation, std::uint64_t);
using FutureFree = void (*)(std::uint64_t);

namespace detail {

// Polls until the core says ready. A cancelled calling task keeps waiting:
// once started, a core future runs to its end.
boost::asio::awaitable<void> pollUntilReady(std::uint64_t future, FuturePoll poll);

// Frees the future exactly once, however the completion went.
struct FreeFuture {
  FutureFree free;
  std::uint64_t future;
  ~FreeFuture() { free(future); }
};

template <typename Raw, typename Lift>
using LiftedValue = Lifted<Raw, Lift>;

}  // namespace detail

// An async operation without a typed error: the lifted value; any failure
// stops the process, naming `where`.
template <typename Future, typename Raw, typename Lift>
boost::asio::awaitable<detail::LiftedValue<Raw, Lift>> coreCallAsync(
    Future future, FuturePoll poll, Raw (*complete)(std::uint64_t, CoreCallStatus*), FutureFree free, Lift lift,
    const std::source_location where = std::source_location::current()) {
  ensureBoundaryInitialized();
  const std::uint64_t handle = future();
  co_await detail::pollUntilReady(handle, poll);
  detail::FreeFuture freeing{free, handle};
  co_return coreCall([&](CoreCallStatus* status) { return complete(handle, status); }, lift, where);
}

// An async operation with the typed error E: the lifted value, E, or the
// boundary's failure; the future is freed after the lift in every case.
template <typename E, typename Future, typename Raw, typename Lift>
boost::asio::awaitable<std::expected<detail::LiftedValue<Raw, Lift>, BoundaryError<E>>> coreCallAsyncWithError(
    Future future, FuturePoll poll, Raw (*complete)(std::uint64_t, CoreCallStatus*), FutureFree free, Lift lift,
    const std::source_location where = std::source_location::current()) {
  ensureBoundaryInitialized();
  const std::uint64_t handle = future();
  co_await detail::pollUntilReady(handle, poll);
  detail::FreeFuture freeing{free, handle};
  co_return coreCallWithError<E>([&](CoreCallStatus* status) { return complete(handle, status); }, lift, where);
}

namespace detail {

template <typename T>
struct SharedToken : std::false_type {};
template <typename T>
struct SharedToken<std::shared_ptr<T>> : std::true_type {};

template <typename Token>
void cancelToken(Token& token) {
  if constexpr (SharedToken<Token>::value) {
    token->cancel();
  } else {
    token.cancel();
  }
}

}  // namespace detail

// Runs operation(token) with a core cancel token that the calling task's
// cancellation cancels (at once when it was cancelled already). makeToken()
// answers the token (anything with cancel(), or a shared pointer to one, as
// the binding's CancelToken::new_ does); it is released afterwards.
template <typename MakeToken, typename Operation>
auto withCoreCancellation(MakeToken makeToken, Operation operation)
    -> decltype(operation(std::declval<std::invoke_result_t<MakeToken>&>())) {
  auto token = std::make_shared<std::invoke_result_t<MakeToken>>(makeToken());
  auto state = co_await boost::asio::this_coro::cancellation_state;
  auto slot = state.slot();
  struct Clear {
    boost::asio::cancellation_slot slot;
    ~Clear() {
      if (slot.is_connected()) slot.clear();
    }
  } clear{slot};
  if (state.cancelled() != boost::asio::cancellation_type::none) {
    detail::cancelToken(*token);
  } else if (slot.is_connected()) {
    slot.assign([token](boost::asio::cancellation_type) { detail::cancelToken(*token); });
  }
  co_return co_await operation(*token);
}

}  // namespace VelunorCore
