#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "VelunorCore/boundary_runtime.hpp"
#include "test_buffers.hpp"

// The shell's half of the value tables: each value written into a real core
// buffer and read back from one, through the buffer exports.
namespace VelunorCore::testing {

template <typename T>
Bytes written(const T& value) {
  return taken(lowerBuffer(value));
}

template <typename T>
T readBack(const Bytes& bytes) {
  return liftBuffer<T>(coreBytes(bytes));
}

// The description of a read that must fail, or "read" when it did not.
template <typename T>
std::string readFailure(const Bytes& bytes) {
  try {
    (void)liftBuffer<T>(coreBytes(bytes));
    return "read";
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

// Concatenated byte groups, to write golden bytes as the layout reads.
inline Bytes bytes(std::initializer_list<Bytes> groups) {
  Bytes out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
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

// The value is written as exactly the bytes, and the bytes read back as an
// equal value.
template <typename T>
void expectGolden(const T& value, const Bytes& golden) {
  EXPECT_EQ(written(value), golden);
  EXPECT_EQ(readBack<T>(golden), value);
}

}  // namespace VelunorCore::testing
