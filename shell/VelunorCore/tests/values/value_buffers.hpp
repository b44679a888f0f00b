#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "VelunorCore/boundary_runtime.hpp"
#include "test_buffers.hpp"
#include "velunor/ffi/testing/value_cases/byte_layout.hpp"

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

// The byte layout's helpers, shared with the core's tables.
using velunor::ffi::value_cases::absent;
using velunor::ffi::value_cases::bytes;
using velunor::ffi::value_cases::empty;
using velunor::ffi::value_cases::i64;
using velunor::ffi::value_cases::text;

// The value is written as exactly the bytes, and the bytes read back as an
// equal value.
template <typename T>
void expectGolden(const T& value, const Bytes& golden) {
  EXPECT_EQ(written(value), golden);
  EXPECT_EQ(readBack<T>(golden), value);
}

}  // namespace VelunorCore::testing
