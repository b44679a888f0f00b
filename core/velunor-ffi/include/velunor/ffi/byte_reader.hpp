#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/ffi/lift_error.hpp"

namespace velunor::ffi {

// Where a custom type's conversion is declared: named in the context of a
// failure to lift it.
struct CustomPlace {
  std::string_view custom_type;  // the core's qualified C++ name
  std::string_view ffi_type;     // the qualified C++ name of the form it crosses as
  std::string_view place;        // the definition file and line
};

// A cursor over received bytes in the boundary's layout. Every read checks
// that enough bytes remain, advances past exactly the value read, and on
// failure answers nothing and keeps the failure for take_failure; the first
// failure ends the read (no further read is made after it).
class ByteReader {
 public:
  // Values nested deeper than this fail instead of exhausting the stack.
  static constexpr int max_depth = 64;

  explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  std::optional<bool> read_bool();
  std::optional<std::uint8_t> read_u8();
  std::optional<std::uint16_t> read_u16();
  std::optional<std::uint32_t> read_u32();
  std::optional<std::uint64_t> read_u64();
  std::optional<std::int32_t> read_i32();
  std::optional<std::int64_t> read_i64();
  std::optional<float> read_f32();
  std::optional<double> read_f64();
  // Nanoseconds of a second or more are carried into the seconds.
  std::optional<async::Duration> read_duration();
  // A length, then that many bytes of well-formed UTF-8.
  std::optional<std::string> read_string();
  std::optional<std::vector<std::uint8_t>> read_bytes();
  // An optional's tag: whether the value follows.
  std::optional<bool> read_tag();
  // A sequence's element count.
  std::optional<std::size_t> read_count();
  // A case number from 1 to last.
  std::optional<std::int32_t> read_case(std::string_view type, std::int32_t last);
  // A string equal to one of names, byte for byte: its index.
  std::optional<std::size_t> read_name(std::span<const std::string_view> names, std::string_view type,
                                       const CustomPlace& place);

  // How many elements of a sequence of count to reserve room for: never more
  // than the remaining bytes could hold, each element taking at least
  // `smallest` bytes (so a hostile count cannot inflate the reservation).
  std::size_t reservable(std::size_t count, std::size_t smallest = 1) const noexcept {
    const std::size_t fit = remaining() / (smallest == 0 ? 1 : smallest);
    return count < fit ? count : fit;
  }
  std::size_t remaining() const noexcept { return bytes_.size() - offset_; }
  // Every remaining byte, taken at once.
  std::span<const std::uint8_t> rest() noexcept {
    const auto bytes = bytes_.subspan(offset_);
    offset_ = bytes_.size();
    return bytes;
  }

  // Failures that generated readers report.
  std::nullopt_t invalid_case(std::string_view type, std::int32_t number);
  std::nullopt_t fail(std::string message);
  // The failure cause under the context of a custom type's conversion.
  std::nullopt_t fail_custom(const CustomPlace& place, std::string cause);

  // One level of nesting of a type that can hold itself, for the scope of its
  // read; false (and a failure) past max_depth.
  class Nesting {
   public:
    explicit Nesting(ByteReader& reader);
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --reader_.depth_; }
    explicit operator bool() const noexcept { return entered_; }

   private:
    ByteReader& reader_;
    bool entered_;
  };

  bool failed() const noexcept { return failure_.has_value(); }
  LiftError take_failure();

 private:
  const std::uint8_t* take(std::size_t count);

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  int depth_ = 0;
  std::optional<LiftError> failure_;
};

}  // namespace velunor::ffi
