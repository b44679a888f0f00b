#pragma once

#include <expected>
#include <source_location>
#include <type_traits>
#include <utility>

#include "VelunorCore/boundary_error.hpp"
#include "VelunorCore/boundary_internal_error.hpp"
#include "VelunorCore/core_buffer.hpp"
#include "VelunorCore/load_check.hpp"
#include "VelunorCore/stop_process.hpp"
#include "velunor/ffi/generated/velunor_core.h"

// Synchronous calls into the core: the load-time check, a zeroed status,
// the call, and the status turned into the value or a failure.
namespace VelunorCore {

namespace detail {

inline CoreCallStatus zeroStatus() noexcept { return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}}; }

// A status other than 0, and other than 1 when an error reader takes that:
// throws what it means (or stops the process for a cancelled call).
[[noreturn]] void throwStatus(CoreCallStatus& status);

// Any failure escaping a call without a typed error stops the process,
// naming the failure and `where`, the binding code that made the call.
[[noreturn]] void stopOnFailure(const std::source_location& where) noexcept;

template <typename Call>
using RawResult = std::invoke_result_t<Call, CoreCallStatus*>;

// What a lift makes of a raw result (of nothing, for an entry without one).
template <typename Raw, typename Lift>
struct LiftedOf {
  using type = std::invoke_result_t<Lift&, Raw>;
};
template <typename Lift>
struct LiftedOf<void, Lift> {
  using type = std::invoke_result_t<Lift&>;
};
template <typename Raw, typename Lift>
using Lifted = typename LiftedOf<Raw, Lift>::type;

}  // namespace detail

// The call's raw result; throws BoundaryInternalError for any status but 0.
template <typename Call>
detail::RawResult<Call> makeCoreCall(Call&& call) {
  ensureBoundaryInitialized();
  auto status = detail::zeroStatus();
  if constexpr (std::is_void_v<detail::RawResult<Call>>) {
    std::forward<Call>(call)(&status);
    if (status.code != 0) detail::throwStatus(status);
  } else {
    auto result = std::forward<Call>(call)(&status);
    if (status.code != 0) detail::throwStatus(status);
    return result;
  }
}

// As above; status 1 answers the typed error that errorReader lifts from the
// error buffer (a failure of that lift is thrown instead).
template <typename Call, typename ErrorReader>
auto makeCoreCall(Call&& call, ErrorReader&& errorReader)
    -> std::expected<detail::RawResult<Call>, std::invoke_result_t<ErrorReader, CoreBuffer>> {
  ensureBoundaryInitialized();
  auto status = detail::zeroStatus();
  if constexpr (std::is_void_v<detail::RawResult<Call>>) {
    std::forward<Call>(call)(&status);
    if (status.code == 0) return {};
    if (status.code == 1) return std::unexpected(std::forward<ErrorReader>(errorReader)(status.error_buf));
    detail::throwStatus(status);
  } else {
    auto result = std::forward<Call>(call)(&status);
    if (status.code == 0) return result;
    if (status.code == 1) return std::unexpected(std::forward<ErrorReader>(errorReader)(status.error_buf));
    detail::throwStatus(status);
  }
}

// An operation without a typed error: the value; any failure of the call or
// of the lift stops the process, naming `where` (the generated wrappers pass
// their own position, so that a stop points at the binding that failed).
template <typename Call, typename Lift>
  requires(!std::is_same_v<std::remove_cvref_t<Lift>, std::source_location>)
auto coreCall(Call&& call, Lift&& lift, const std::source_location where = std::source_location::current()) noexcept {
  try {
    if constexpr (std::is_void_v<detail::RawResult<Call>>) {
      makeCoreCall(std::forward<Call>(call));
      return std::forward<Lift>(lift)();
    } else {
      return std::forward<Lift>(lift)(makeCoreCall(std::forward<Call>(call)));
    }
  } catch (...) {
    detail::stopOnFailure(where);
  }
}

template <typename Call>
detail::RawResult<Call> coreCall(Call&& call,
                                 const std::source_location where = std::source_location::current()) noexcept {
  try {
    return makeCoreCall(std::forward<Call>(call));
  } catch (...) {
    detail::stopOnFailure(where);
  }
}

namespace detail {

// The failure being handled as a BoundaryError<E>; anything else stops.
template <typename E>
BoundaryError<E> caughtFailure(const std::source_location& where) noexcept {
  try {
    throw;
  } catch (const BoundaryInternalError& error) {
    return error;
  } catch (const ClientNameRefusal& refusal) {
    return refusal;
  } catch (...) {
    stopOnFailure(where);
  }
}

}  // namespace detail

// An operation with the typed error E: the lifted value, or E lifted from
// the error buffer, or the boundary's failure. Never throws; a failure of no
// boundary kind stops the process, naming `where`.
template <typename E, typename Call, typename Lift>
  requires(!std::is_same_v<std::remove_cvref_t<Lift>, std::source_location>)
auto coreCallWithError(Call&& call, Lift&& lift,
                       const std::source_location where = std::source_location::current()) noexcept {
  using Raw = detail::RawResult<Call>;
  using Value = detail::Lifted<Raw, std::remove_reference_t<Lift>>;
  using Result = std::expected<Value, BoundaryError<E>>;
  try {
    auto raw = makeCoreCall(std::forward<Call>(call), [](CoreBuffer error) { return liftBuffer<E>(error); });
    if (!raw) return Result(std::unexpect, std::move(raw.error()));
    if constexpr (std::is_void_v<Raw>) {
      if constexpr (std::is_void_v<Value>) {
        std::forward<Lift>(lift)();
        return Result();
      } else {
        return Result(std::forward<Lift>(lift)());
      }
    } else if constexpr (std::is_void_v<Value>) {
      std::forward<Lift>(lift)(std::move(*raw));
      return Result();
    } else {
      return Result(std::forward<Lift>(lift)(std::move(*raw)));
    }
  } catch (...) {
    return Result(std::unexpect, detail::caughtFailure<E>(where));
  }
}

template <typename E, typename Call>
auto coreCallWithError(Call&& call, const std::source_location where = std::source_location::current()) noexcept {
  if constexpr (std::is_void_v<detail::RawResult<Call>>) {
    return coreCallWithError<E>(
        std::forward<Call>(call), [] {}, where);
  } else {
    return coreCallWithError<E>(
        std::forward<Call>(call), [](auto raw) { return raw; }, where);
  }
}

}  // namespace VelunorCore
