#include "velunor/ffi/object_cell.hpp"

#include <limits>

#include "velunor/ffi/stop_process.hpp"

namespace velunor::ffi {

CellCounts& counts_of(std::uint64_t handle) noexcept {
  return *std::launder(reinterpret_cast<CellCounts*>(static_cast<std::uintptr_t>(handle) - sizeof(CellCounts)));
}

void add_reference(std::uint64_t handle) noexcept {
  const auto before = counts_of(handle).strong.fetch_add(1, std::memory_order_relaxed);
  if (before < 0 || before == std::numeric_limits<std::int64_t>::max()) {
    stop_process("reference count of a core object overflowed");
  }
}

// The last drop acquires what every earlier drop released, so the object is
// destroyed after all their uses (acquire-release on the count itself rather
// than a separate fence, which the thread sanitizer cannot follow).
bool drop_reference(std::uint64_t handle) noexcept {
  return counts_of(handle).strong.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

void release_cell(std::uint64_t handle) noexcept {
  auto& counts = counts_of(handle);
  if (counts.weak.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  counts.~CellCounts();
  ::operator delete(static_cast<void*>(&counts), std::align_val_t{alignof(CellCounts)});
}

}  // namespace velunor::ffi
