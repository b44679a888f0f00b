#pragma once

// The shell runtime's calls, handle tables and whole-buffer lifts, declared
// as the generated shell half calls them, so that the half can be compiled
// while the shell binding's own runtime is not in the tree. Nothing here is
// linked; the templates that take a lambda need a body to compile, and it
// only stops.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "VelunorCore/boundary_converter.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace VelunorCore {

[[noreturn]] void stopProcess(std::string_view message);

template <typename E>
class BoundaryError {
 public:
  BoundaryError(E error);  // a typed error is a failure of its operation
  const E* typed() const noexcept;
  std::string description() const;
};

namespace detail {

// The value lift makes of what the entry answers (nothing or a raw result).
template <typename Raw, typename Lift>
struct LiftedOf {
  using type = std::invoke_result_t<Lift, Raw>;
};
template <typename Lift>
struct LiftedOf<void, Lift> {
  using type = std::invoke_result_t<Lift>;
};

template <typename Call, typename Lift>
using CallValue = typename LiftedOf<std::invoke_result_t<Call, CoreCallStatus*>, Lift>::type;

template <typename Complete, typename Lift>
using FutureValue = typename LiftedOf<std::invoke_result_t<Complete, std::uint64_t, CoreCallStatus*>, Lift>::type;

}  // namespace detail

template <typename Call, typename Lift>
detail::CallValue<Call, Lift> coreCall(Call&& /*call*/, Lift&& /*lift*/) {
  std::abort();
}

template <typename E, typename Call, typename Lift>
std::expected<detail::CallValue<Call, Lift>, BoundaryError<E>> coreCallWithError(Call&& /*call*/, Lift&& /*lift*/) {
  std::abort();
}

template <typename Future, typename Poll, typename Complete, typename Free, typename Lift>
boost::asio::awaitable<detail::FutureValue<Complete, Lift>> coreCallAsync(Future&& /*future*/, Poll /*poll*/,
                                                                          Complete /*complete*/, Free /*free*/,
                                                                          Lift&& /*lift*/) {
  std::abort();
}

template <typename E, typename Future, typename Poll, typename Complete, typename Free, typename Lift>
boost::asio::awaitable<std::expected<detail::FutureValue<Complete, Lift>, BoundaryError<E>>> coreCallAsyncWithError(
    Future&& /*future*/, Poll /*poll*/, Complete /*complete*/, Free /*free*/, Lift&& /*lift*/) {
  std::abort();
}

CoreBuffer lowerString(std::string_view text);
std::string liftString(CoreBuffer buffer);

template <typename Write>
CoreBuffer lowerWith(Write&& /*write*/) {
  std::abort();
}

template <typename Read>
std::invoke_result_t<Read, BoundaryReader&> liftWith(CoreBuffer /*buffer*/, Read&& /*read*/) {
  std::abort();
}

template <typename T>
class BoundaryHandleMap {
 public:
  std::uint64_t insert(T value);
  T get(std::uint64_t handle);
  std::uint64_t clone(std::uint64_t handle);
  T remove(std::uint64_t handle);
};

template <typename Body>
void callbackSlot(CoreCallStatus* /*status*/, Body&& /*body*/) {
  std::abort();
}

struct ExpectedChecksum {
  std::uint16_t (*entry)();
  std::uint16_t expected;
};

struct CallbackRegistration {
  std::string_view interface;
  void (*registerTable)();
};

struct BoundaryContract {
  std::uint32_t expectedVersion;
  std::span<const ExpectedChecksum> checksums;
  std::span<const CallbackRegistration> registrations;
};

const BoundaryContract& boundaryContract();

}  // namespace VelunorCore
