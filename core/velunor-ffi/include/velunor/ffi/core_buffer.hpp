#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "velunor/ffi/generated/velunor_core.h"

namespace velunor::ffi {

// The largest count or byte length a buffer carries.
inline constexpr std::size_t max_count = 2147483647;

// An empty buffer: capacity and length 0, and a placeholder data pointer that
// points to no memory and is never freed.
CoreBuffer empty_buffer() noexcept;

// Takes a buffer back into the core's keeping: stops the process unless its
// length is within its capacity and a null buffer is all zeros.
void check_buffer(const CoreBuffer& buffer) noexcept;

// The bytes in use, after check_buffer.
std::span<const std::uint8_t> buffer_bytes(const CoreBuffer& buffer) noexcept;

// Releases a buffer the core allocated (after check_buffer); an empty one
// holds nothing to release.
void release_buffer(CoreBuffer buffer) noexcept;

}  // namespace velunor::ffi
