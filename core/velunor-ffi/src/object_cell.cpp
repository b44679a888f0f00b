#include "velunor/ffi/object_cell.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "velunor/async/stop_process.hpp"

namespace velunor::ffi {

using async::stop_process;

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, const std::type_info*> live;
};

Registry& registry() {
  static auto* shared = new Registry();  // never destroyed: exports may run at exit
  return *shared;
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string handle_text(std::uint64_t handle) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
  return text;
}

}  // namespace

void register_handle(std::uint64_t handle, const std::type_info& type) noexcept {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.live[handle] = &type;
}

void unregister_handle(std::uint64_t handle) noexcept {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.live.erase(handle);
}

void check_handle(std::uint64_t handle, const std::type_info& type, std::string_view entry) noexcept {
  const std::type_info* found = nullptr;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.live.find(handle); it != r.live.end()) found = it->second;
  }
  if (found != nullptr && *found == type) return;
  const std::string where = entry.empty() ? std::string("a boundary call") : std::string(entry);
  if (found == nullptr) {
    stop_process(where + ": handle " + handle_text(handle) + " names no live core object (expected " + type_name(type) +
                 "); it was freed already or never handed out");
  }
  stop_process(where + ": handle " + handle_text(handle) + " names a " + type_name(*found) + ", not a " +
               type_name(type));
}

namespace {
thread_local std::string_view running_entry;
}  // namespace

std::string_view current_entry() noexcept { return running_entry; }

void set_current_entry(std::string_view entry) noexcept { running_entry = entry; }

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
