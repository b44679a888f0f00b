#pragma once

#include <cstddef>
#include <limits>

// The test binaries' global operator new counts, while a Counting scope is
// open on the calling thread, the requests and the largest of them, and refuses (with
// std::bad_alloc) any request above the scope's ceiling, so that a test sees
// how much a reader reserves and what a failed allocation becomes.
namespace velunor::ffi::testing {

class Counting {
 public:
  explicit Counting(std::size_t ceiling = std::numeric_limits<std::size_t>::max()) noexcept;
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;
  ~Counting();

  // The largest request made inside the scope, refused or not.
  std::size_t largest() const noexcept;
  // The requests made inside the scope so far, refused or not.
  std::size_t requests() const noexcept;
};

}  // namespace velunor::ffi::testing
