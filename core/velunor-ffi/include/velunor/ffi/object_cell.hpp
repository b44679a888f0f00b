#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <typeinfo>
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

// With assertions on, every handle handed out is entered with its type in a
// registry of live handles and leaves it with its last reference; clone, free
// and every lift of a handle check it first, so a stale or wrongly typed
// handle stops the process with the export, the handle and the type instead
// of touching freed memory. Release builds skip the registry.
#ifdef NDEBUG
inline constexpr bool handle_registry_enabled = false;
#else
inline constexpr bool handle_registry_enabled = true;
#endif

void register_handle(std::uint64_t handle, const std::type_info& type) noexcept;
void unregister_handle(std::uint64_t handle) noexcept;
// Stops unless the handle is live and holds a `type`.
void check_handle(std::uint64_t handle, const std::type_info& type, std::string_view entry) noexcept;
// The export running on this thread (set by the call frame), for the
// registry's messages about handles lifted inside it.
std::string_view current_entry() noexcept;
void set_current_entry(std::string_view entry) noexcept;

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
  auto* memory =
      static_cast<std::byte*>(::operator new(sizeof(CellCounts) + sizeof(T), std::align_val_t{alignof(CellCounts)}));
  new (memory) CellCounts{};
  auto* value = new (memory + sizeof(CellCounts)) T(std::forward<Args>(args)...);
  const auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
  if constexpr (handle_registry_enabled) register_handle(handle, typeid(T));
  return handle;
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
  // Out of the registry before the memory can be reused.
  if constexpr (handle_registry_enabled) unregister_handle(handle);
  object_at<T>(handle).~T();
  release_cell(handle);
}

// The free export of an object type, checked against the registry. A type
// for which the shell letting go of its last handle means more than the
// object going (a core stops its threads and waits for them) declares
// `released_by_shell(T)` beside itself: that call then takes the object,
// once the cell is gone. Only the free export does this; a lift that drops
// the last handle hands the object on to the call instead.
template <typename T>
void free_handle(std::uint64_t handle, std::string_view entry) noexcept {
  if constexpr (handle_registry_enabled) check_handle(handle, typeid(T), entry);
  if constexpr (requires(T object) { released_by_shell(std::move(object)); }) {
    if (!drop_reference(handle)) return;
    if constexpr (handle_registry_enabled) unregister_handle(handle);
    T object = std::move(object_at<T>(handle));
    object_at<T>(handle).~T();
    release_cell(handle);
    released_by_shell(std::move(object));
  } else {
    free_handle<T>(handle);
  }
}

// The clone export: the same handle with one more reference.
template <typename T>
std::uint64_t clone_handle(std::uint64_t handle, std::string_view entry) noexcept {
  if constexpr (handle_registry_enabled) check_handle(handle, typeid(T), entry);
  add_reference(handle);
  return handle;
}

// A handle coming back from the shell: a copy of the object, and the
// reference the handle carried released.
template <typename T>
T take_handle(std::uint64_t handle) {
  if constexpr (handle_registry_enabled) check_handle(handle, typeid(T), current_entry());
  T value = object_at<T>(handle);
  free_handle<T>(handle);
  return value;
}

}  // namespace velunor::ffi
