#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "VelunorCore/boundary_internal_error.hpp"
#include "VelunorCore/client_name_refusal.hpp"

// The shell's reader and writer of the boundary's byte layout (integers
// big-endian in their own width, counts as signed 32-bit) and the converter
// every crossing type specialises.
namespace VelunorCore {

// A cursor over bytes the core owns (nothing is copied but the texts and
// byte strings read). A read that fails throws BoundaryInternalError and
// leaves the offset where it was; the reader is not used after that.
class BoundaryReader {
 public:
  // Values nested deeper than this fail instead of exhausting the stack.
  static constexpr int maxDepth = 64;

  explicit BoundaryReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  template <typename T>
    requires std::is_integral_v<T>
  T readInt() {
    const auto* at = take(sizeof(T));
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<decltype(value)>((value << 8) | at[i]);
    return static_cast<T>(value);
  }
  // Any non-zero byte is true.
  bool readBool() { return readInt<std::uint8_t>() != 0; }
  float readFloat() { return std::bit_cast<float>(readInt<std::uint32_t>()); }
  double readDouble() { return std::bit_cast<double>(readInt<std::uint64_t>()); }
  // Seconds plus nanoseconds over 1e9.
  double readDuration();
  // UTF-8, each invalid sequence replaced by U+FFFD.
  std::string readString();
  std::vector<std::uint8_t> readData();
  // Every remaining byte as text, repaired (a whole text has no length).
  std::string readRest();
  // An optional's tag: 0 absent, 1 present, else unexpectedOptionalTag.
  bool readTag();
  // A count; a negative one is bufferOverflow.
  std::size_t readCount();
  // Room to reserve for count elements: never more than the bytes left
  // could hold, each element taking at least `smallest` bytes.
  std::size_t reservable(std::size_t count, std::size_t smallest = 1) const noexcept {
    const std::size_t fit = remaining() / (smallest == 0 ? 1 : smallest);
    return count < fit ? count : fit;
  }
  std::size_t remaining() const noexcept { return bytes_.size() - offset_; }
  std::size_t offset() const noexcept { return offset_; }

  // A named type's case: the index of the name read.
  template <std::size_t N>
  std::size_t readName(const std::array<std::string_view, N>& names, std::string_view type) {
    return readNameIn(std::span<const std::string_view>(names), type);
  }

  // One level of a type that holds itself; past maxDepth the read fails.
  class Nesting {
   public:
    explicit Nesting(BoundaryReader& reader);
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --reader_.depth_; }

   private:
    BoundaryReader& reader_;
  };

 private:
  const std::uint8_t* take(std::size_t count);
  std::size_t readNameIn(std::span<const std::string_view> names, std::string_view type);

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  int depth_ = 0;
};

// Appends values to one growing array of bytes. Limits (counts of at most
// 2147483647, durations from 0 to 2^63 seconds) are the caller's: going past
// them stops the process.
class BoundaryWriter {
 public:
  template <typename T>
    requires std::is_integral_v<T>
  void writeInt(T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    std::uint8_t out[sizeof(T)];
    for (std::size_t i = sizeof(T); i-- > 0;) {
      out[i] = static_cast<std::uint8_t>(bits & 0xFF);
      if constexpr (sizeof(T) > 1) bits = static_cast<decltype(bits)>(bits >> 8);
    }
    bytes_.insert(bytes_.end(), out, out + sizeof(T));
  }
  void writeBool(bool value) { writeInt<std::uint8_t>(value ? 1 : 0); }
  void writeFloat(float value) { writeInt(std::bit_cast<std::uint32_t>(value)); }
  void writeDouble(double value) { writeInt(std::bit_cast<std::uint64_t>(value)); }
  void writeDuration(double seconds);
  void writeString(std::string_view text);
  void writeData(std::span<const std::uint8_t> bytes);
  void writeTag(bool present) { writeInt<std::uint8_t>(present ? 1 : 0); }
  void writeCount(std::size_t count);
  void writeRaw(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// UTF-8 with each ill-formed sequence replaced by U+FFFD.
std::string decodeUtf8Repairing(std::span<const std::uint8_t> bytes);

// A case number that names no case of the type.
[[noreturn]] void unexpectedEnumCase(std::string_view type, std::int32_t number);

// Specialised per crossing type: static T read(BoundaryReader&) where the
// core sends it, static void write(const T&, BoundaryWriter&) where the
// shell sends it.
template <typename T>
struct BoundaryConverter;

}  // namespace VelunorCore
