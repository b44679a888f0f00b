#include "velunor/ffi/byte_writer.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velunor/async/stop_process.hpp"

namespace velunor::ffi {

using async::stop_process;

namespace {

template <typename Unsigned>
void store_big_endian(std::uint8_t* at, Unsigned value) {
  for (std::size_t i = sizeof(Unsigned); i-- > 0;) {
    at[i] = static_cast<std::uint8_t>(value & 0xFF);
    value = static_cast<Unsigned>(value >> 8);
  }
}

void check_count(std::size_t count) {
  if (count > max_count) {
    stop_process("a count or length of " + std::to_string(count) + " does not fit the boundary's limit of 2147483647");
  }
}

}  // namespace

ByteWriter::~ByteWriter() { std::free(data_); }

std::uint8_t* ByteWriter::room(std::size_t count) {
  if (capacity_ - size_ < count) {
    std::size_t wanted = capacity_ < 64 ? 64 : capacity_ * 2;
    if (wanted - size_ < count) wanted = size_ + count;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, wanted));
    if (grown == nullptr) stop_process("out of memory writing a CoreBuffer");
    data_ = grown;
    capacity_ = wanted;
  }
  std::uint8_t* at = data_ + size_;
  size_ += count;
  return at;
}

void ByteWriter::put_u8(std::uint8_t value) { *room(1) = value; }
void ByteWriter::put_u16(std::uint16_t value) { store_big_endian(room(2), value); }
void ByteWriter::put_u32(std::uint32_t value) { store_big_endian(room(4), value); }
void ByteWriter::put_u64(std::uint64_t value) { store_big_endian(room(8), value); }
void ByteWriter::put_f32(float value) { put_u32(std::bit_cast<std::uint32_t>(value)); }
void ByteWriter::put_f64(double value) { put_u64(std::bit_cast<std::uint64_t>(value)); }

void ByteWriter::put_duration(async::Duration value) {
  std::uint8_t* at = room(12);
  store_big_endian(at, value.seconds());
  store_big_endian(at + 8, value.subsec_nanos());
}

void ByteWriter::put_string(std::string_view text) {
  put_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void ByteWriter::put_bytes(std::span<const std::uint8_t> bytes) {
  check_count(bytes.size());
  std::uint8_t* at = room(4 + bytes.size());
  store_big_endian(at, static_cast<std::uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(at + 4, bytes.data(), bytes.size());
}

void ByteWriter::put_count(std::size_t count) {
  check_count(count);
  put_u32(static_cast<std::uint32_t>(count));
}

void ByteWriter::put_raw(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
}

CoreBuffer ByteWriter::into_buffer() && noexcept {
  if (data_ == nullptr) return empty_buffer();
  CoreBuffer buffer{capacity_, size_, data_};
  data_ = nullptr;
  size_ = capacity_ = 0;
  return buffer;
}

}  // namespace velunor::ffi
