#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "VelunorCore/boundary_handle_map.hpp"
#include "VelunorCore/core_buffer.hpp"
#include "VelunorCore/stop_process.hpp"
#include "velunor/ffi/generated/velunor_core.h"

// The shell's side of the callback tables the core calls through.
namespace VelunorCore {

namespace detail {
// Code 2 with the failure being handled, described as a lowered string.
void reportSlotFailure(CoreCallStatus* status) noexcept;
[[noreturn]] void staleCloneHandle(std::string_view interface, std::uint64_t handle) noexcept;

template <typename T>
struct IsExpected : std::false_type {};
template <typename T, typename E>
struct IsExpected<std::expected<T, E>> : std::true_type {};
}  // namespace detail

// Slot 0: the core drops its reference; a handle not in the table is
// ignored without a report.
template <typename T>
void slotFree(BoundaryHandleMap<T>& map, std::uint64_t handle) noexcept {
  try {
    (void)map.remove(handle);
  } catch (const BoundaryInternalError&) {
  }
}

// Slot 1: a new handle for the same object; a handle not in the table stops
// the process, naming the interface.
template <typename T>
std::uint64_t slotClone(BoundaryHandleMap<T>& map, std::uint64_t handle, std::string_view interface) noexcept {
  try {
    return map.clone(handle);
  } catch (...) {
    detail::staleCloneHandle(interface, handle);
  }
}

// A method slot: body() looks the object up, lifts the arguments, calls the
// method and stores the lowered result. It answers void, or
// std::expected<void, E> whose error becomes code 1 (written with
// BoundaryConverter<E>); any exception becomes code 2 with its description.
template <typename Body>
void callbackSlot(CoreCallStatus* status, Body&& body) noexcept {
  try {
    if constexpr (detail::IsExpected<std::invoke_result_t<Body>>::value) {
      auto outcome = std::forward<Body>(body)();
      if (!outcome) {
        using E = typename decltype(outcome)::error_type;
        const auto error = lowerBuffer<E>(outcome.error());
        status->code = 1;
        status->error_buf = error;
      }
    } else {
      std::forward<Body>(body)();
    }
  } catch (...) {
    detail::reportSlotFailure(status);
  }
}

}  // namespace VelunorCore
