#pragma once

// The core's call frame, declared as the generated entries call it, so that
// the sample family's entries can be compiled while the frame itself is not
// in the tree. Nothing here is linked; the templates that take a lambda need
// a body to compile, and it only stops.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <string_view>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/ffi/future.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/lift_error.hpp"

namespace velunor::ffi {

struct EntryFailure {
  CoreCallStatus status;
};

template <typename T>
using EntryResult = std::expected<T, EntryFailure>;

EntryFailure argument_failure(std::string_view argument, const LiftError& reason);

template <typename E>
EntryFailure typed_failure(const E& error);

template <typename R, typename Body>
R call_entry(CoreCallStatus* /*status*/, std::string_view /*entry*/, Body&& /*body*/) {
  std::abort();
}

template <typename R>
struct AsyncWork {
  async::RuntimeHandle runtime;
  boost::asio::awaitable<R> work;
};

template <typename Body>
std::uint64_t async_entry(std::string_view /*entry*/, Body&& /*body*/) {
  std::abort();
}

}  // namespace velunor::ffi
