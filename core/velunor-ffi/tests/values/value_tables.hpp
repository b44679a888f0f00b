#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "sample_buffers.hpp"
#include "velunor/protocol/json/scanner.hpp"

// The core's half of the value tables: each value lowered into a real buffer
// and lifted back from one, through the buffer exports.
namespace velunor::ffi::testing {

// The value is written as exactly the bytes, and the bytes read back as an
// equal value.
template <typename T>
void expect_golden(const T& value, const Bytes& golden) {
  EXPECT_EQ(lowered(value), golden);
  const auto back = lift<T>(golden);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(*back, value);
}

// For values without equality: the bytes read back and written again are
// the same bytes.
template <typename T>
void expect_bytes_round_trip(const Bytes& golden) {
  const auto back = lift<T>(golden);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(lowered(*back), golden);
}

// A value read nested in a larger buffer: it reads and leaves the cursor
// right after it.
template <typename T>
std::expected<T, LiftError> read_nested(const Bytes& bytes, std::size_t* left = nullptr) {
  ByteReader in({bytes.data(), bytes.size()});
  auto value = try_read<T>(in);
  if (left) *left = in.remaining();
  return value;
}

// A string's bytes: its length, then its UTF-8.
inline Bytes text(std::string_view value) {
  Bytes out{0, 0, 0, static_cast<std::uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// A signed 64-bit integer's eight bytes.
inline Bytes i64(std::int64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

// A protocol value decoded from its JSON, which must be valid.
template <typename T>
T decoded(std::string_view json) {
  return T::decode(protocol::json::scanner::parse(json).value(), {}, {}).value();
}

}  // namespace velunor::ffi::testing
