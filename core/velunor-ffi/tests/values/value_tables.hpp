#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sample_buffers.hpp"
#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/neutral_values.hpp"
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

// A case of a family's shared list: the core's value made from the neutral
// one is written as exactly the bytes where the core writes the type, and
// where it reads it the bytes read back tell the neutral value again, field
// by field.
template <typename N>
void expect_case(const N& value, const Bytes& golden) {
  using Side = value_cases::SideValue<value_cases::CoreSide, N>;
  using T = typename Side::type;
  if constexpr (requires(const T& made, ByteWriter& out) { Converter<T>::write(made, out); }) {
    EXPECT_EQ(lowered(Side::make(value)), golden);
  }
  if constexpr (requires(ByteReader& in) { Converter<T>::read(in); }) {
    const auto back = lift<T>(golden);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(value_cases::differences(value, Side::neutral(*back)), "");
  }
}

// Every case of a family's list (each_case), checked by expect_case and
// named in a failure by its type and its place in the list.
template <typename List>
void expect_cases(List each_case) {
  int place = 0;
  each_case([&place]<typename N>(const N& value, const Bytes& golden) {
    SCOPED_TRACE(std::string(value_cases::Fields<N>::type) + ", case " + std::to_string(++place));
    expect_case(value, golden);
  });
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
