#include "screens/caught_entries.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "VelunorCore/load_check.hpp"

// The binding calls these entries by name; a definition in the test program
// comes before the testing core library's, which each one then calls.
namespace VelunorCore::testing::caught {
namespace {

template <typename Entry>
Entry coreEntry(const char* name) {
  const auto found = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, name));
  if (found == nullptr) {
    std::fprintf(stderr, "the testing core library has no %s\n", name);
    std::abort();
  }
  return found;
}

// The load-time check registers every table before the first call.
template <typename Table>
const Table& registered(const std::atomic<const Table*>& table, const char* name) {
  VelunorCore::ensureBoundaryInitialized();
  const auto* found = table.load();
  if (found == nullptr) {
    std::fprintf(stderr, "the shell registered no %s\n", name);
    std::abort();
  }
  return *found;
}

std::atomic<const KeyValueStoreCallbackTable*> keyValueStore{nullptr};
std::atomic<const KeyboardReadingsCallbackTable*> keyboardReadings{nullptr};
std::atomic<const SetupHotkeyCallbackTable*> setupHotkey{nullptr};
std::atomic<const SetupKeysCallbackTable*> setupKeys{nullptr};
std::atomic<const ThisDeviceFactsCallbackTable*> thisDeviceFacts{nullptr};
std::atomic<bool> padState{false};

}  // namespace

// Declared by the C header at file scope; defined here, they are the same
// functions.
extern "C" void velunor_ffi_fn_init_callback_vtable_keyvaluestore(const KeyValueStoreCallbackTable* table) {
  keyValueStore.store(table);
  static const auto core = coreEntry<void (*)(const KeyValueStoreCallbackTable*)>(__func__);
  core(table);
}

extern "C" void velunor_ffi_fn_init_callback_vtable_keyboardreadings(const KeyboardReadingsCallbackTable* table) {
  keyboardReadings.store(table);
  static const auto core = coreEntry<void (*)(const KeyboardReadingsCallbackTable*)>(__func__);
  core(table);
}

extern "C" void velunor_ffi_fn_init_callback_vtable_setuphotkey(const SetupHotkeyCallbackTable* table) {
  setupHotkey.store(table);
  static const auto core = coreEntry<void (*)(const SetupHotkeyCallbackTable*)>(__func__);
  core(table);
}

extern "C" void velunor_ffi_fn_init_callback_vtable_setupkeys(const SetupKeysCallbackTable* table) {
  setupKeys.store(table);
  static const auto core = coreEntry<void (*)(const SetupKeysCallbackTable*)>(__func__);
  core(table);
}

extern "C" void velunor_ffi_fn_init_callback_vtable_thisdevicefacts(const ThisDeviceFactsCallbackTable* table) {
  thisDeviceFacts.store(table);
  static const auto core = coreEntry<void (*)(const ThisDeviceFactsCallbackTable*)>(__func__);
  core(table);
}

extern "C" CoreBuffer velunor_ffi_fn_method_settingsscreen_state(uint64_t handle, CoreCallStatus* status) {
  static const auto core = coreEntry<CoreBuffer (*)(uint64_t, CoreCallStatus*)>(__func__);
  const auto state = core(handle, status);
  if (status->code != 0 || !padState.exchange(false)) return state;
  std::vector<std::uint8_t> padded(state.data, state.data + state.len);
  padded.push_back(0);
  CoreCallStatus freed{};
  velunor_ffi_buffer_free(state, &freed);
  return velunor_ffi_buffer_from_bytes(ForeignBytes{static_cast<int32_t>(padded.size()), padded.data()}, status);
}

}  // namespace VelunorCore::testing::caught

namespace VelunorCore::testing {

const KeyValueStoreCallbackTable& keyValueStoreTable() { return caught::registered(caught::keyValueStore, "KeyValueStore table"); }

const KeyboardReadingsCallbackTable& keyboardReadingsTable() {
  return caught::registered(caught::keyboardReadings, "KeyboardReadings table");
}

const SetupHotkeyCallbackTable& setupHotkeyTable() { return caught::registered(caught::setupHotkey, "SetupHotkey table"); }

const SetupKeysCallbackTable& setupKeysTable() { return caught::registered(caught::setupKeys, "SetupKeys table"); }

const ThisDeviceFactsCallbackTable& thisDeviceFactsTable() {
  return caught::registered(caught::thisDeviceFacts, "ThisDeviceFacts table");
}

void padNextSettingsState() { caught::padState.store(true); }

}  // namespace VelunorCore::testing
