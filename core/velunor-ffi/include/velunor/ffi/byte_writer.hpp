#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "velunor/async/duration.hpp"
#include "velunor/ffi/core_buffer.hpp"

namespace velunor::ffi {

// Appends values in the boundary's byte layout (integers big-endian in their
// own width) to one growing allocation of the core's allocator, which
// into_buffer hands over as a CoreBuffer without copying. Writing never
// fails; a count or length above max_count stops the process.
class ByteWriter {
 public:
  ByteWriter() noexcept = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ~ByteWriter();

  void put_bool(bool value) { put_u8(value ? 1 : 0); }
  void put_u8(std::uint8_t value);
  void put_u16(std::uint16_t value);
  void put_u32(std::uint32_t value);
  void put_u64(std::uint64_t value);
  void put_i32(std::int32_t value) { put_u32(static_cast<std::uint32_t>(value)); }
  void put_i64(std::int64_t value) { put_u64(static_cast<std::uint64_t>(value)); }
  // A float crosses as its IEEE-754 bit pattern, unchanged.
  void put_f32(float value);
  void put_f64(double value);
  // Whole seconds (u64), then nanoseconds (u32).
  void put_duration(async::Duration value);
  // A signed 32-bit count, then the UTF-8 bytes.
  void put_string(std::string_view text);
  void put_bytes(std::span<const std::uint8_t> bytes);
  // The tag of an optional: 1 present, 0 absent.
  void put_tag(bool present) { put_u8(present ? 1 : 0); }
  // The count of a sequence.
  void put_count(std::size_t count);
  void put_raw(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
  // The bytes written, as a buffer whose ownership passes to the caller.
  CoreBuffer into_buffer() && noexcept;

 private:
  std::uint8_t* room(std::size_t count);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velunor::ffi
