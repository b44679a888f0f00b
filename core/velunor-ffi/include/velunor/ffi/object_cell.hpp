#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

namespace velunor::ffi {

// A core object the shell holds by handle. The cell starts with the strong
// and the weak count; the handle is the address of the object just past
// them, so it is always even, while the shell's own handles are odd. Each
// handle the shell holds stands for one strong reference.
struct alignas(16) CellCounts {
  std::atomic<std::int64_t> strong{1};
  std::atomic<std::int64_t> weak{1};
};

// The counts of the cell a handle points into.
CellCounts& counts_of(std::uint64_t handle) noexcept;

// One more strong reference (the clone export); stops the process when the
// count would pass the largest signed 64-bit number.
void add_reference(std::uint64_t handle) noexcept;

// One strong reference less; true when it was the last, after which the
// caller destroys the object and calls release_cell.
bool drop_reference(std::uint64_t handle) noexcept;

// Frees the cell's memory once no weak reference remains.
void release_cell(std::uint64_t handle) noexcept;

// A new cell holding a T made from the arguments, with one strong
// reference: its handle.
template <typename T, typename... Args>
std::uint64_t emplace_handle(Args&&... args) {
  static_assert(alignof(T) <= alignof(CellCounts), "the object must sit right after the counts");
  auto* memory = static_cast<std::byte*>(
      ::operator new(sizeof(CellCounts) + sizeof(T), std::align_val_t{alignof(CellCounts)}));
  new (memory) CellCounts{};
  auto* value = new (memory + sizeof(CellCounts)) T(std::forward<Args>(args)...);
  return reinterpret_cast<std::uintptr_t>(value);
}

template <typename T>
std::uint64_t make_handle(T object) {
  return emplace_handle<T>(std::move(object));
}

// The object a live handle names.
template <typename T>
T& object_at(std::uint64_t handle) noexcept {
  return *std::launder(reinterpret_cast<T*>(static_cast<std::uintptr_t>(handle)));
}

// The free export: one reference less, destroying the object with its last.
template <typename T>
void free_handle(std::uint64_t handle) noexcept {
  if (!drop_reference(handle)) return;
  object_at<T>(handle).~T();
  release_cell(handle);
}

// A handle coming back from the shell: a copy of the object, and the
// reference the handle carried released.
template <typename T>
T take_handle(std::uint64_t handle) {
  T value = object_at<T>(handle);
  free_handle<T>(handle);
  return value;
}

// The clone and free exports, naming themselves for the checks of a
// handle's life that builds with assertions add.
template <typename T>
std::uint64_t clone_handle(std::uint64_t handle, std::string_view /*export_name*/) noexcept {
  add_reference(handle);
  return handle;
}

template <typename T>
void free_handle(std::uint64_t handle, std::string_view /*export_name*/) noexcept {
  free_handle<T>(handle);
}

}  // namespace velunor::ffi
