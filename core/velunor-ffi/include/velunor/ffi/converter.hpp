#pragma once

#include <expected>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "velunor/ffi/byte_reader.hpp"
#include "velunor/ffi/byte_writer.hpp"
#include "velunor/ffi/core_buffer.hpp"
#include "velunor/ffi/lift_error.hpp"

namespace velunor::ffi {

// The converter of a type that crosses the boundary in a buffer. Each
// generated specialisation has the roles its directions need:
//   static void write(const T&, ByteWriter&);           out to the shell
//   static std::optional<T> read(ByteReader&);          into the core
//   static constexpr bool is_error = true;              an error enum
//   static std::optional<T> from_string(std::string, ByteReader&);
//                                                       a text type on its own
template <typename T>
struct Converter;

// One value written or read in place, for hand-written converters that
// compose generated ones.
template <typename T>
void write_converted(const T& value, ByteWriter& out) {
  Converter<T>::write(value, out);
}

template <typename T>
std::optional<T> read_converted(ByteReader& in) {
  return Converter<T>::read(in);
}

// One value read in place; the cursor stops right after it.
template <typename T>
std::expected<T, LiftError> try_read(ByteReader& in) {
  auto value = Converter<T>::read(in);
  if (!value) return std::unexpected(in.take_failure());
  return std::move(*value);
}

// One value from a whole buffer through read(ByteReader&), which answers a
// std::optional; the buffer is released whatever the outcome, and a byte
// left over fails the lift. Memory that cannot be had for the value is a
// lift failure too: a callback's answer is lifted where nothing would catch
// the exception.
template <typename Read>
auto lift_with(CoreBuffer buffer, Read&& read)
    -> std::expected<typename std::invoke_result_t<Read, ByteReader&>::value_type, LiftError> {
  check_buffer(buffer);
  struct Release {
    CoreBuffer buffer;
    ~Release() { release_buffer(buffer); }
  } release{buffer};
  ByteReader in(buffer_bytes(buffer));
  std::invoke_result_t<Read, ByteReader&> value;
  try {
    value = std::forward<Read>(read)(in);
  } catch (const std::bad_alloc& failure) {
    return std::unexpected(LiftError{failure.what(), {}});
  }
  if (!value) return std::unexpected(in.take_failure());
  if (in.remaining() != 0) {
    return std::unexpected(
        LiftError{"junk data left in buffer after lifting (count: " + std::to_string(in.remaining()) + ")", {}});
  }
  return std::move(*value);
}

// One value from a whole buffer (as lift_with). A text type on its own
// crosses as its UTF-8 bytes without a length: every byte is the text.
template <typename T>
std::expected<T, LiftError> try_lift(CoreBuffer buffer) {
  if constexpr (requires(ByteReader& in) { Converter<T>::from_string(std::string(), in); }) {
    return lift_with(buffer, [](ByteReader& in) {
      const auto bytes = in.rest();
      return Converter<T>::from_string(std::string(bytes.begin(), bytes.end()), in);
    });
  } else {
    return lift_with(buffer, [](ByteReader& in) { return Converter<T>::read(in); });
  }
}

// A new buffer holding the value, handed to the shell. A text type on its
// own is its UTF-8 bytes without a length.
template <typename T>
CoreBuffer lower(const T& value) {
  ByteWriter out;
  if constexpr (requires { Converter<T>::from_string(std::string(), std::declval<ByteReader&>()); }) {
    const std::string text = value.text();
    out.put_raw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  } else {
    Converter<T>::write(value, out);
  }
  return std::move(out).into_buffer();
}

// The value an exported call returns.
template <typename T>
CoreBuffer lower_return(const T& value) {
  return lower(value);
}

// The typed error of a call, for a status of 1.
template <typename T>
  requires(Converter<T>::is_error)
CoreBuffer lower_error(const T& error) {
  return lower(error);
}

}  // namespace velunor::ffi
