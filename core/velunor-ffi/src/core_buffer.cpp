#include "velunor/ffi/core_buffer.hpp"

#include <cstdlib>
#include <cstring>

#include "velunor/async/stop_process.hpp"

namespace velunor::ffi {

using async::stop_process;

namespace {

// What an empty buffer's data points at; never read, never freed.
std::uint8_t placeholder;

}  // namespace

CoreBuffer empty_buffer() noexcept { return CoreBuffer{0, 0, &placeholder}; }

void check_buffer(const CoreBuffer& buffer) noexcept {
  if (buffer.data != nullptr) {
    if (buffer.len > buffer.capacity) stop_process("CoreBuffer length exceeds its capacity");
    return;
  }
  if (buffer.capacity != 0) stop_process("null CoreBuffer had non-zero capacity");
  if (buffer.len != 0) stop_process("null CoreBuffer had non-zero length");
}

std::span<const std::uint8_t> buffer_bytes(const CoreBuffer& buffer) noexcept {
  if (buffer.data == nullptr) return {};
  return {buffer.data, static_cast<std::size_t>(buffer.len)};
}

void release_buffer(CoreBuffer buffer) noexcept {
  check_buffer(buffer);
  if (buffer.data != nullptr && buffer.capacity != 0) std::free(buffer.data);
}

}  // namespace velunor::ffi

using velunor::async::stop_process;

extern "C" CoreBuffer velunor_ffi_buffer_from_bytes(ForeignBytes bytes, CoreCallStatus* /*status*/) {
  if (bytes.data == nullptr) {
    if (bytes.len != 0) stop_process("null ForeignBytes had non-zero length");
    return velunor::ffi::empty_buffer();
  }
  if (bytes.len < 0) stop_process("bytes length negative or overflowed");
  if (bytes.len == 0) return velunor::ffi::empty_buffer();
  const auto size = static_cast<std::size_t>(bytes.len);
  auto* data = static_cast<std::uint8_t*>(std::malloc(size));
  if (data == nullptr) stop_process("out of memory copying ForeignBytes into a CoreBuffer");
  std::memcpy(data, bytes.data, size);
  return CoreBuffer{size, size, data};
}

extern "C" void velunor_ffi_buffer_free(CoreBuffer buffer, CoreCallStatus* /*status*/) {
  velunor::ffi::release_buffer(buffer);
}
