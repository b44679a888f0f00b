#pragma once

#include <exception>
#include <string>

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

}  // namespace VelunorCore::testing
