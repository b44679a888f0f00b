#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "VelunorCore/boundary_converter.hpp"
#include "velunor/ffi/generated/velunor_core.h"

// Buffers the core allocates, and whole values in them.
namespace VelunorCore {

// A new core buffer holding a copy of the bytes (at most 2147483647; more,
// or a failure of the call, stops the process).
CoreBuffer coreBufferFrom(std::span<const std::uint8_t> bytes) noexcept;
// Releases a buffer the core handed over; a failure stops the process.
void coreBufferDeallocate(CoreBuffer buffer) noexcept;

namespace detail {
[[noreturn]] void stopNullBuffer() noexcept;
}  // namespace detail

// Reads one value over the buffer's bytes in place with read(BoundaryReader&),
// refuses a byte left over (incompleteData), and releases the buffer exactly
// once, whatever the read did. A buffer without data stops the process.
template <typename Read>
auto liftWith(CoreBuffer buffer, Read&& read) {
  struct Release {
    CoreBuffer buffer;
    ~Release() { coreBufferDeallocate(buffer); }
  };
  if (buffer.data == nullptr) detail::stopNullBuffer();
  Release release{buffer};
  BoundaryReader in({buffer.data, static_cast<std::size_t>(buffer.len)});
  auto value = std::forward<Read>(read)(in);
  if (in.remaining() != 0) throw BoundaryInternalError(BoundaryInternalError::Kind::incompleteData);
  return value;
}

// A new core buffer with what write(BoundaryWriter&) appends.
template <typename Write>
CoreBuffer lowerWith(Write&& write) {
  BoundaryWriter out;
  std::forward<Write>(write)(out);
  return coreBufferFrom(out.bytes());
}

template <typename T>
T liftBuffer(CoreBuffer buffer) {
  return liftWith(buffer, [](BoundaryReader& in) { return BoundaryConverter<T>::read(in); });
}

template <typename T>
CoreBuffer lowerBuffer(const T& value) {
  return lowerWith([&](BoundaryWriter& out) { BoundaryConverter<T>::write(value, out); });
}

// A text that is a whole result: its bytes without a length, repaired; a
// buffer without data is the empty text.
std::string liftString(CoreBuffer buffer);
// A text that is a whole argument.
CoreBuffer lowerString(std::string_view text) noexcept;

inline bool liftBool(std::int8_t byte) noexcept { return byte != 0; }
inline std::int8_t lowerBool(bool value) noexcept { return value ? 1 : 0; }

}  // namespace VelunorCore
