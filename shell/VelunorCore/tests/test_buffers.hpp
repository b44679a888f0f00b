#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"

namespace VelunorCore::testing {

using Bytes = std::vector<std::uint8_t>;

// A buffer the real core made, holding the bytes.
inline CoreBuffer coreBytes(const Bytes& bytes) { return coreBufferFrom(bytes); }

// The bytes of a buffer the core handed over, which is released.
inline Bytes taken(CoreBuffer buffer) {
  Bytes bytes(buffer.data, buffer.data + buffer.len);
  coreBufferDeallocate(buffer);
  return bytes;
}

}  // namespace VelunorCore::testing
