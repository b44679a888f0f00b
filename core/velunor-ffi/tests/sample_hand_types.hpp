#pragma once

#include <cstdint>

// Types written by hand that the sample boundary family maps onto.
namespace velunor::ffi::sample {

// Declared in another order than the boundary's cases: the converters map
// case by name, not by position.
enum class HandSignal { off, on };
enum class HandName : std::uint8_t { south, north };

// Crosses as the mirror SpanMirror (start and length).
struct HandSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const HandSpan&, const HandSpan&) = default;
};

// A core object handed to the shell; counts its destruction.
struct SampleReply {
  int* destroyed = nullptr;
  ~SampleReply() {
    if (destroyed != nullptr) ++*destroyed;
  }
};

// Only the core hands it out.
struct HandNotice {
  std::uint32_t code = 0;
};

}  // namespace velunor::ffi::sample
