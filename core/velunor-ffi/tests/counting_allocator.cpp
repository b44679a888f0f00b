#include "counting_allocator.hpp"

#include <cstdlib>
#include <new>

namespace velunor::ffi::testing {
namespace {

struct State {
  bool on = false;
  std::size_t ceiling = 0;
  std::size_t largest = 0;
  std::size_t requests = 0;
};

thread_local State state;

}  // namespace

Counting::Counting(std::size_t ceiling) noexcept { state = State{true, ceiling, 0, 0}; }

Counting::~Counting() { state.on = false; }

std::size_t Counting::largest() const noexcept { return state.largest; }

std::size_t Counting::requests() const noexcept { return state.requests; }

}  // namespace velunor::ffi::testing

void* operator new(std::size_t size) {
  auto& state = velunor::ffi::testing::state;
  if (state.on) {
    ++state.requests;
    if (size > state.largest) state.largest = size;
    if (size > state.ceiling) throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The library's temporary buffers (a stable sort's, for one) ask without
// throwing and give back through the plain delete: both must come from here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
