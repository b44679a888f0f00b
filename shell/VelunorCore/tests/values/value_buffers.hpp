#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "VelunorCore/boundary_runtime.hpp"
#include "test_buffers.hpp"
#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/neutral_values.hpp"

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

// The shell's value of a neutral one.
template <typename N>
auto fromCase(const N& value) {
  return velunor::ffi::value_cases::SideValue<velunor::ffi::value_cases::ShellSide, N>::make(value);
}

// A case of a family's shared list: the shell's value made from the
// neutral one is written as exactly the bytes where the shell writes the
// type, and where it reads it the bytes read back tell the neutral value
// again, field by field.
template <typename N>
void expectCase(const N& value, const Bytes& golden) {
  using Side = velunor::ffi::value_cases::SideValue<velunor::ffi::value_cases::ShellSide, N>;
  using T = typename Side::type;
  if constexpr (requires(const T& made, BoundaryWriter& out) { BoundaryConverter<T>::write(made, out); }) {
    EXPECT_EQ(written(fromCase(value)), golden);
  }
  if constexpr (requires(BoundaryReader& in) { BoundaryConverter<T>::read(in); }) {
    EXPECT_EQ(velunor::ffi::value_cases::differences(value, Side::neutral(readBack<T>(golden))), "");
  }
}

// Every case of a family's list (each_case), checked by expectCase and
// named in a failure by its type and its place in the list.
template <typename List>
void expectCases(List eachCase) {
  int place = 0;
  eachCase([&place]<typename N>(const N& value, const Bytes& golden) {
    SCOPED_TRACE(std::string(velunor::ffi::value_cases::Fields<N>::type) + ", case " + std::to_string(++place));
    expectCase(value, golden);
  });
}

}  // namespace VelunorCore::testing
