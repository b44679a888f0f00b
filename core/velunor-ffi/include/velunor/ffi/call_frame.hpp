#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/ffi/converter.hpp"
#include "velunor/ffi/core_buffer.hpp"
#include "velunor/ffi/future.hpp"
#include "velunor/ffi/lift_error.hpp"
#include "velunor/ffi/object_cell.hpp"

// The frame every exported entry runs in: the stub lifts the receiver and
// the arguments, the operation runs, and its value, its typed error or any
// failure is reported through the status. Nothing unwinds across the C
// boundary.
namespace velunor::ffi {

// A failed call as the shell sees it: code 1 with the serialised typed
// error, or code 2 with the message as bare UTF-8.
struct EntryFailure {
  CoreCallStatus status{2, CoreBuffer{0, 0, nullptr}};
};

template <typename T>
using EntryResult = std::expected<T, EntryFailure>;

// Code 2: "Failed to convert arg '<argument>':", a line break and the
// reason's display.
EntryFailure argument_failure(std::string_view argument, const LiftError& error);
// Code 2 with the message.
EntryFailure panic_failure(std::string_view message);

// Code 1 with the error lowered.
template <typename E>
EntryFailure typed_failure(const E& error) {
  return EntryFailure{CoreCallStatus{1, lower_error(error)}};
}

// What an async implementation answers: the runtime its work runs on and
// the work, not started yet.
template <typename R>
struct AsyncWork {
  async::RuntimeHandle runtime;
  boost::asio::awaitable<R> work;
};

namespace detail {

// Writes the failure into the status (a call without a status to carry it
// is a broken invariant).
void report(CoreCallStatus* status, EntryFailure failure) noexcept;
// The exception being handled as code 2: its what(), or "Unknown panic!".
EntryFailure caught_failure() noexcept;

// Names the running export for the registry of live handles.
class EntryScope {
 public:
  explicit EntryScope(std::string_view entry) noexcept : outer_(current_entry()) { set_current_entry(entry); }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
  ~EntryScope() { set_current_entry(outer_); }

 private:
  std::string_view outer_;
};

// The work of a future: its outcome, or code 2 when it throws. Dropped
// unrun, the work goes before its completion tells the shell.
boost::asio::awaitable<void> run_work(FutureCompletion done, boost::asio::awaitable<FutureOutcome> work);

// A future that completes with the failure at its first poll, running
// nothing.
std::uint64_t failed_future(EntryFailure failure);
// A future whose first poll spawns the work on the runtime.
std::uint64_t working_future(AsyncWork<FutureOutcome> work);

}  // namespace detail

// Runs one synchronous entry. body() answers EntryResult<R>: the value the
// entry returns, or its failure, which goes into the status while the entry
// answers a zero R. Any exception becomes code 2.
template <typename R, typename Body>
R call_entry(CoreCallStatus* status, Body&& body) noexcept {
  try {
    EntryResult<R> outcome = std::forward<Body>(body)();
    if (outcome) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return std::move(*outcome);
      }
    }
    detail::report(status, outcome.error());
  } catch (...) {
    detail::report(status, detail::caught_failure());
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// The same, naming the export in the messages of the registry of live
// handles.
template <typename R, typename Body>
R call_entry(CoreCallStatus* status, std::string_view entry, Body&& body) noexcept {
  detail::EntryScope scope(entry);
  return call_entry<R>(status, std::forward<Body>(body));
}

// Runs one asynchronous entry: body() lifts the receiver and the arguments
// and answers the work, or the failure. The future handle is answered at
// once; a failure (or an exception) gives a future that completes with it
// and runs nothing; otherwise the first poll spawns the work, whose end
// finishes the future, and a free before that aborts it.
template <typename Body>
std::uint64_t async_entry(Body&& body) noexcept {
  std::optional<EntryResult<AsyncWork<FutureOutcome>>> prepared;
  try {
    prepared.emplace(std::forward<Body>(body)());
  } catch (...) {
    prepared.emplace(std::unexpected(detail::caught_failure()));
  }
  if (!*prepared) return detail::failed_future(prepared->error());
  return detail::working_future(std::move(**prepared));
}

template <typename Body>
std::uint64_t async_entry(std::string_view entry, Body&& body) noexcept {
  detail::EntryScope scope(entry);
  return async_entry(std::forward<Body>(body));
}

}  // namespace velunor::ffi
