#pragma once

#include <cstdint>
#include <expected>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "velunor/ffi/converter.hpp"
#include "velunor/ffi/generated/velunor_core.h"

// Buffers as the shell makes them (through the buffer export) and bytes as
// the shell receives them, for the converter tests.
namespace velunor::ffi::testing {

using Bytes = std::vector<std::uint8_t>;

// A buffer made by the real export from the bytes.
// The UTF-8 bytes of a text, as a buffer's contents.
inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline CoreBuffer shell_buffer(const Bytes& bytes) {
  CoreCallStatus status{};
  return velunor_ffi_buffer_from_bytes(ForeignBytes{static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
}

// The bytes of a buffer the core handed out, which is then freed by the real
// export.
inline Bytes received(CoreBuffer buffer) {
  Bytes bytes(buffer.data, buffer.data + buffer.len);
  CoreCallStatus status{};
  velunor_ffi_buffer_free(buffer, &status);
  return bytes;
}

// A text the core handed out, as the shell reads it.
inline std::string text_of(CoreBuffer buffer) {
  const auto bytes = received(buffer);
  return {bytes.begin(), bytes.end()};
}

// A call's status as the tests compare it: "0", or the code and the message.
inline std::string outcome(const CoreCallStatus& status) {
  if (status.code == 0) return "0";
  return std::to_string(int{status.code}) + " " + text_of(status.error_buf);
}

// A case number as the shell writes it: four bytes, most significant first.
inline Bytes tag(std::int32_t number) {
  return {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
          static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
}

template <typename T>
std::expected<T, LiftError> lift(const Bytes& bytes) {
  return try_lift<T>(shell_buffer(bytes));
}

template <typename T>
Bytes lowered(const T& value) {
  return received(lower(value));
}

// The failure display of a lift that must fail, or "lifted" when it did not.
template <typename T>
std::string lift_failure(const Bytes& bytes) {
  auto lifted = lift<T>(bytes);
  return lifted ? std::string("lifted") : lifted.error().display();
}

// Concatenated byte groups, to write golden bytes as the layout reads.
inline Bytes bytes(std::initializer_list<Bytes> groups) {
  Bytes out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// "file:line" of the sample family's line that starts with the declaration,
// as the custom-type context names it.
inline std::string place_of(const std::string& declaration) {
  const std::string file = "core/velunor-ffi/tests/definitions/sample.def";
  std::ifstream in(std::string(VELUNOR_SOURCE_DIR) + "/" + file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.starts_with(declaration)) return file + ":" + std::to_string(number);
  }
  return "no line starts with " + declaration;
}

}  // namespace velunor::ffi::testing
