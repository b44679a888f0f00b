#include "velunor/ffi/byte_reader.hpp"

#include <bit>
#include <utility>

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::ffi {

namespace {

template <typename Unsigned>
Unsigned load_big_endian(const std::uint8_t* at) {
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) value = static_cast<Unsigned>((value << 8) | at[i]);
  return value;
}

}  // namespace

const std::uint8_t* ByteReader::take(std::size_t count) {
  if (failure_) return nullptr;
  if (remaining() < count) {
    fail("not enough bytes remaining in buffer (" + std::to_string(remaining()) + " < " + std::to_string(count) + ")");
    return nullptr;
  }
  const std::uint8_t* at = bytes_.data() + offset_;
  offset_ += count;
  return at;
}

std::optional<bool> ByteReader::read_bool() {
  const std::uint8_t* at = take(1);
  if (at == nullptr) return {};
  if (*at > 1) return fail("unexpected byte for Boolean");
  return *at == 1;
}

std::optional<std::uint8_t> ByteReader::read_u8() {
  const std::uint8_t* at = take(1);
  if (at == nullptr) return {};
  return *at;
}

std::optional<std::uint16_t> ByteReader::read_u16() {
  const std::uint8_t* at = take(2);
  if (at == nullptr) return {};
  return load_big_endian<std::uint16_t>(at);
}

std::optional<std::uint32_t> ByteReader::read_u32() {
  const std::uint8_t* at = take(4);
  if (at == nullptr) return {};
  return load_big_endian<std::uint32_t>(at);
}

std::optional<std::uint64_t> ByteReader::read_u64() {
  const std::uint8_t* at = take(8);
  if (at == nullptr) return {};
  return load_big_endian<std::uint64_t>(at);
}

std::optional<std::int32_t> ByteReader::read_i32() {
  auto value = read_u32();
  if (!value) return {};
  return static_cast<std::int32_t>(*value);
}

std::optional<std::int64_t> ByteReader::read_i64() {
  auto value = read_u64();
  if (!value) return {};
  return static_cast<std::int64_t>(*value);
}

std::optional<float> ByteReader::read_f32() {
  auto bits = read_u32();
  if (!bits) return {};
  return std::bit_cast<float>(*bits);
}

std::optional<double> ByteReader::read_f64() {
  auto bits = read_u64();
  if (!bits) return {};
  return std::bit_cast<double>(*bits);
}

std::optional<async::Duration> ByteReader::read_duration() {
  auto seconds = read_u64();
  if (!seconds) return {};
  auto nanos = read_u32();
  if (!nanos) return {};
  const std::uint64_t carry = *nanos / async::Duration::nanos_per_second;
  if (*seconds > UINT64_MAX - carry) return fail("overflow in Duration::new");
  return async::Duration::of(*seconds, *nanos);
}

std::optional<std::size_t> ByteReader::read_count() {
  auto count = read_i32();
  if (!count) return {};
  if (*count < 0) return fail("a count or length of " + std::to_string(*count) + " is out of range");
  return static_cast<std::size_t>(*count);
}

std::optional<std::string> ByteReader::read_string() {
  auto length = read_count();
  if (!length) return {};
  const std::uint8_t* at = take(*length);
  if (at == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(at), *length);
  if (!protocol::text::is_well_formed_utf8(text)) return fail("string bytes are not valid UTF-8");
  return text;
}

std::optional<std::vector<std::uint8_t>> ByteReader::read_bytes() {
  auto length = read_count();
  if (!length) return {};
  const std::uint8_t* at = take(*length);
  if (at == nullptr) return {};
  return std::vector<std::uint8_t>(at, at + *length);
}

std::optional<bool> ByteReader::read_tag() {
  const std::uint8_t* at = take(1);
  if (at == nullptr) return {};
  if (*at > 1) return fail("unexpected tag byte for Option");
  return *at == 1;
}

std::optional<std::int32_t> ByteReader::read_case(std::string_view type, std::int32_t last) {
  auto number = read_i32();
  if (!number) return {};
  if (*number < 1 || *number > last) return invalid_case(type, *number);
  return number;
}

std::optional<std::size_t> ByteReader::read_name(std::span<const std::string_view> names, std::string_view type,
                                                 const CustomPlace& place) {
  auto text = read_string();
  if (!text) return {};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == *text) return i;
  }
  return fail_custom(place, std::string(type) + ": not a member");
}

std::nullopt_t ByteReader::invalid_case(std::string_view type, std::int32_t number) {
  return fail("Invalid " + std::string(type) + " enum value: " + std::to_string(number));
}

std::nullopt_t ByteReader::fail(std::string message) {
  if (!failure_) failure_ = LiftError{std::move(message), {}};
  return std::nullopt;
}

std::nullopt_t ByteReader::fail_custom(const CustomPlace& place, std::string cause) {
  std::string context = "Lifting custom type `";
  context.append(place.custom_type).append("` from FFI type `").append(place.ffi_type);
  context.append("` failed at ").append(place.place);
  if (!failure_) failure_ = LiftError{std::move(context), {std::move(cause)}};
  return std::nullopt;
}

ByteReader::Nesting::Nesting(ByteReader& reader) : reader_(reader), entered_(++reader.depth_ <= max_depth) {
  if (!entered_) reader.fail("value nested deeper than " + std::to_string(max_depth) + " levels");
}

LiftError ByteReader::take_failure() {
  LiftError error = failure_ ? std::move(*failure_) : LiftError{"nothing was read", {}};
  failure_.reset();
  return error;
}

}  // namespace velunor::ffi
