#include "screens/caught_entries.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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
std::atomic<const KeyboardKeySignerCallbackTable*> keyboardKeySigner{nullptr};
std::atomic<const KeyboardFootprintSourceCallbackTable*> keyboardFootprintSource{nullptr};
std::atomic<const KeyboardChoicesCallbackTable*> keyboardChoices{nullptr};
std::atomic<const KeyboardPressesCallbackTable*> keyboardPresses{nullptr};
std::atomic<const SetupHotkeyCallbackTable*> setupHotkey{nullptr};
std::atomic<const SetupKeysCallbackTable*> setupKeys{nullptr};
std::atomic<const ThisDeviceFactsCallbackTable*> thisDeviceFacts{nullptr};
std::atomic<bool> padState{false};
std::atomic<bool> padDictionary{false};
std::atomic<const ScratchSheetCallbackTable*> scratchSheet{nullptr};
std::atomic<const LevelMeterCallbackTable*> levelMeter{nullptr};
std::atomic<const LevelObserverCallbackTable*> levelObserver{nullptr};
std::atomic<const MicrophoneChoiceCallbackTable*> microphoneChoice{nullptr};

std::atomic<int> sheetClones{0};
std::atomic<int> sheetFrees{0};
std::atomic<int> sheetCopies{0};
bool pretendSheet(std::uint64_t handle) {
  return handle >= kCoreSheet && handle < kCoreSheet + 0x10000 && handle % 2 == 0;
}

thread_local std::size_t (*allocationCounter)() = nullptr;
thread_local std::size_t inCore = 0;

// Runs the core's entry, adding what it allocated on this thread to the
// core's share.
template <typename Call>
auto countedInCore(Call&& call) {
  const auto counter = allocationCounter;
  const auto before = counter != nullptr ? counter() : 0;
  struct Added {
    std::size_t (*counter)();
    std::size_t before;
    ~Added() {
      if (counter != nullptr) inCore += counter() - before;
    }
  } added{counter, before};
  return call();
}

// The same bytes and one more.
CoreBuffer padded(CoreBuffer state, CoreCallStatus* status) {
  std::vector<std::uint8_t> bytes(state.data, state.data + state.len);
  bytes.push_back(0);
  CoreCallStatus freed{};
  velunor_ffi_buffer_free(state, &freed);
  return velunor_ffi_buffer_from_bytes(ForeignBytes{static_cast<int32_t>(bytes.size()), bytes.data()}, status);
}

std::mutex pushedMutex;
std::vector<std::uint8_t> pushed;

}  // namespace

// Declared by the C header at file scope; defined here, they are the same
// functions. Each keeps its table, then registers it with the core.
#define VELUNOR_CAUGHT_TABLE(Table, entry, variable)                                \
  extern "C" void velunor_ffi_fn_init_callback_vtable_##entry(const Table* table) { \
    variable.store(table);                                                          \
    static const auto core = coreEntry<void (*)(const Table*)>(__func__);           \
    core(table);                                                                    \
  }
VELUNOR_CAUGHT_TABLE(KeyValueStoreCallbackTable, keyvaluestore, keyValueStore)
VELUNOR_CAUGHT_TABLE(KeyboardReadingsCallbackTable, keyboardreadings, keyboardReadings)
VELUNOR_CAUGHT_TABLE(KeyboardKeySignerCallbackTable, keyboardkeysigner, keyboardKeySigner)
VELUNOR_CAUGHT_TABLE(KeyboardFootprintSourceCallbackTable, keyboardfootprintsource, keyboardFootprintSource)
VELUNOR_CAUGHT_TABLE(KeyboardChoicesCallbackTable, keyboardchoices, keyboardChoices)
VELUNOR_CAUGHT_TABLE(KeyboardPressesCallbackTable, keyboardpresses, keyboardPresses)
VELUNOR_CAUGHT_TABLE(ScratchSheetCallbackTable, scratchsheet, scratchSheet)
VELUNOR_CAUGHT_TABLE(LevelMeterCallbackTable, levelmeter, levelMeter)
VELUNOR_CAUGHT_TABLE(LevelObserverCallbackTable, levelobserver, levelObserver)
VELUNOR_CAUGHT_TABLE(MicrophoneChoiceCallbackTable, microphonechoice, microphoneChoice)
VELUNOR_CAUGHT_TABLE(SetupHotkeyCallbackTable, setuphotkey, setupHotkey)
VELUNOR_CAUGHT_TABLE(SetupKeysCallbackTable, setupkeys, setupKeys)
VELUNOR_CAUGHT_TABLE(ThisDeviceFactsCallbackTable, thisdevicefacts, thisDeviceFacts)
#undef VELUNOR_CAUGHT_TABLE

extern "C" void velunor_ffi_fn_method_keyboarddictationclient_push(uint64_t handle, CoreBuffer pcm,
                                                                   CoreCallStatus* status) {
  {
    const std::lock_guard lock(pushedMutex);
    pushed.assign(pcm.data, pcm.data + pcm.len);
  }
  static const auto core = coreEntry<void (*)(uint64_t, CoreBuffer, CoreCallStatus*)>(__func__);
  core(handle, pcm, status);
}

extern "C" CoreBuffer velunor_ffi_fn_method_settingsscreen_state(uint64_t handle, CoreCallStatus* status) {
  static const auto core = coreEntry<CoreBuffer (*)(uint64_t, CoreCallStatus*)>(__func__);
  const auto state = core(handle, status);
  if (status->code != 0 || !padState.exchange(false)) return state;
  return padded(state, status);
}

extern "C" CoreBuffer velunor_ffi_fn_method_dictionaryscreen_state(uint64_t handle, CoreCallStatus* status) {
  static const auto core = coreEntry<CoreBuffer (*)(uint64_t, CoreCallStatus*)>(__func__);
  const auto state = core(handle, status);
  if (status->code != 0 || !padDictionary.exchange(false)) return state;
  return padded(state, status);
}

extern "C" uint64_t velunor_ffi_fn_clone_scratchsheet(uint64_t handle, CoreCallStatus* status) {
  if (pretendSheet(handle)) return kCoreSheet + 2 * static_cast<std::uint64_t>(++sheetClones);
  static const auto core = coreEntry<uint64_t (*)(uint64_t, CoreCallStatus*)>(__func__);
  return core(handle, status);
}

extern "C" void velunor_ffi_fn_free_scratchsheet(uint64_t handle, CoreCallStatus* status) {
  if (pretendSheet(handle)) {
    ++sheetFrees;
    return;
  }
  static const auto core = coreEntry<void (*)(uint64_t, CoreCallStatus*)>(__func__);
  core(handle, status);
}

extern "C" void velunor_ffi_fn_method_scratchsheet_copy(uint64_t handle, CoreBuffer text, CoreCallStatus* status) {
  if (pretendSheet(handle)) {
    ++sheetCopies;
    // The call takes over the clone and the text.
    ++sheetFrees;
    velunor_ffi_buffer_free(text, status);
    return;
  }
  static const auto core = coreEntry<void (*)(uint64_t, CoreBuffer, CoreCallStatus*)>(__func__);
  core(handle, text, status);
}

extern "C" uint64_t velunor_ffi_fn_clone_levelsink(uint64_t handle, CoreCallStatus* status) {
  static const auto core = coreEntry<uint64_t (*)(uint64_t, CoreCallStatus*)>(__func__);
  return countedInCore([&] { return core(handle, status); });
}

extern "C" void velunor_ffi_fn_method_levelsink_buffer(uint64_t handle, float rms, uint32_t frames, double sample_rate,
                                                       CoreCallStatus* status) {
  static const auto core = coreEntry<void (*)(uint64_t, float, uint32_t, double, CoreCallStatus*)>(__func__);
  countedInCore([&] { core(handle, rms, frames, sample_rate, status); });
}

}  // namespace VelunorCore::testing::caught

namespace VelunorCore::testing {

const KeyValueStoreCallbackTable& keyValueStoreTable() {
  return caught::registered(caught::keyValueStore, "KeyValueStore table");
}

const KeyboardReadingsCallbackTable& keyboardReadingsTable() {
  return caught::registered(caught::keyboardReadings, "KeyboardReadings table");
}

const KeyboardKeySignerCallbackTable& keyboardKeySignerTable() {
  return caught::registered(caught::keyboardKeySigner, "KeyboardKeySigner table");
}

const KeyboardFootprintSourceCallbackTable& keyboardFootprintSourceTable() {
  return caught::registered(caught::keyboardFootprintSource, "KeyboardFootprintSource table");
}

const KeyboardChoicesCallbackTable& keyboardChoicesTable() {
  return caught::registered(caught::keyboardChoices, "KeyboardChoices table");
}

const KeyboardPressesCallbackTable& keyboardPressesTable() {
  return caught::registered(caught::keyboardPresses, "KeyboardPresses table");
}

std::vector<std::uint8_t> lastKeyboardPush() {
  const std::lock_guard lock(caught::pushedMutex);
  return caught::pushed;
}

const SetupHotkeyCallbackTable& setupHotkeyTable() {
  return caught::registered(caught::setupHotkey, "SetupHotkey table");
}

const SetupKeysCallbackTable& setupKeysTable() { return caught::registered(caught::setupKeys, "SetupKeys table"); }

const ThisDeviceFactsCallbackTable& thisDeviceFactsTable() {
  return caught::registered(caught::thisDeviceFacts, "ThisDeviceFacts table");
}

void padNextSettingsState() { caught::padState.store(true); }

void padNextDictionaryState() { caught::padDictionary.store(true); }

const ScratchSheetCallbackTable& scratchSheetTable() {
  return caught::registered(caught::scratchSheet, "ScratchSheet table");
}

const LevelMeterCallbackTable& levelMeterTable() { return caught::registered(caught::levelMeter, "LevelMeter table"); }

const LevelObserverCallbackTable& levelObserverTable() {
  return caught::registered(caught::levelObserver, "LevelObserver table");
}

const MicrophoneChoiceCallbackTable& microphoneChoiceTable() {
  return caught::registered(caught::microphoneChoice, "MicrophoneChoice table");
}

CoreSheetCalls coreSheetCalls() {
  return {caught::sheetClones.load(), caught::sheetFrees.load(), caught::sheetCopies.load()};
}

void countCoreAllocations(std::size_t (*counter)()) {
  caught::allocationCounter = counter;
  caught::inCore = 0;
}

std::size_t coreAllocations() { return caught::inCore; }

}  // namespace VelunorCore::testing
