#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "sample_buffers.hpp"
#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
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

// The byte layout's helpers, shared with the shell's tables.
using value_cases::absent;
using value_cases::empty;
using value_cases::i64;
using value_cases::text;

// A protocol value decoded from its JSON, which must be valid.
template <typename T>
T decoded(std::string_view json) {
  return T::decode(protocol::json::scanner::parse(json).value(), {}, {}).value();
}

}  // namespace velunor::ffi::testing
