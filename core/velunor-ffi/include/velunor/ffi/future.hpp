#pragma once

#include <cstdint>
#include <functional>

#include "velunor/ffi/generated/velunor_core.h"

// The future an asynchronous exported call hands the shell: polled with a C
// continuation, completed once, freed once. Its work runs on the core's
// runtime; the future only starts it at the first poll, learns its outcome
// when it ends (which is the wake-up), and aborts it when freed first.
namespace velunor::ffi {

// What the work ended with: code 0 and the result (byte of a one-byte
// future, buffer of a buffer future), or code 1 or 2 and the error buffer.
struct FutureOutcome {
  CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
  std::int8_t byte = 0;
  CoreBuffer buffer{0, 0, nullptr};
};

// The work's way back to its future; it keeps the future alive. finish
// stores the outcome (dropped when the future is gone) and wakes the future;
// one destroyed unfinished finishes it with a failure (code 2).
class FutureCompletion {
 public:
  explicit FutureCompletion(std::uint64_t future) noexcept;
  FutureCompletion(FutureCompletion&& other) noexcept;
  FutureCompletion& operator=(FutureCompletion&&) = delete;
  ~FutureCompletion();

  void finish(FutureOutcome outcome) &&;

 private:
  std::uint64_t future_;
};

// Starts the work, once, at the first poll; returns what aborts it.
using FutureStart = std::move_only_function<std::move_only_function<void()>(FutureCompletion)>;

// A new future, as the handle the shell holds.
std::uint64_t make_future(FutureStart start);

}  // namespace velunor::ffi
