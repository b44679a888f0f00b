#pragma once

// The test seams of the screen tests, between the shell's binding and the
// testing core library: the shell's callback tables, caught as the load-time
// check registers them, so that a test calls a slot with bytes the core
// would never send; states that the core answers with one byte too many,
// once a test asks for it; a pretend core sheet; and the core's share of
// the allocations of a level sink's calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace VelunorCore::testing {

// The tables as the shell registered them (registering them first, when no
// call did yet); each stops the test program when the shell registered none.
const KeyValueStoreCallbackTable& keyValueStoreTable();
const KeyboardReadingsCallbackTable& keyboardReadingsTable();
const KeyboardKeySignerCallbackTable& keyboardKeySignerTable();
const KeyboardFootprintSourceCallbackTable& keyboardFootprintSourceTable();
const KeyboardChoicesCallbackTable& keyboardChoicesTable();
const KeyboardPressesCallbackTable& keyboardPressesTable();

// The bytes of the audio last pushed to a keyboard dictation client, as the
// core was handed them.
std::vector<std::uint8_t> lastKeyboardPush();

const ScratchSheetCallbackTable& scratchSheetTable();
const LevelMeterCallbackTable& levelMeterTable();
const LevelObserverCallbackTable& levelObserverTable();
const MicrophoneChoiceCallbackTable& microphoneChoiceTable();
const SetupHotkeyCallbackTable& setupHotkeyTable();
const SetupKeysCallbackTable& setupKeysTable();
const ThisDeviceFactsCallbackTable& thisDeviceFactsTable();

// The next settings state the core answers carries one more byte.
void padNextSettingsState();
// The same for the next dictionary state.
void padNextDictionaryState();

// A sheet the core pretends to implement: the scratch sheet entries answer
// for this even handle (and the clones they make of it) themselves and
// count their calls.
inline constexpr uint64_t kCoreSheet = 0x5c2a0000;
struct CoreSheetCalls {
  int clones;
  int frees;
  int copies;
};
CoreSheetCalls coreSheetCalls();

// The level sink's two entries count, on the calling thread, the
// allocations made inside the core (with the counter given, while set), so
// that a test tells the shell's own from the core's.
void countCoreAllocations(std::size_t (*counter)());
std::size_t coreAllocations();

// A shell object entered in its table, as the core would be handed it.
template <typename Port>
std::uint64_t lowered(const std::shared_ptr<Port>& port) {
  return BoundaryConverter<std::shared_ptr<Port>>::lower(port);
}

// A status a slot may fill, zeroed as the core zeroes it.
struct SlotStatus {
  CoreCallStatus status{0, {0, 0, nullptr}};
  // The message of a code 2, which is released.
  std::string message() {
    if (status.code != 2) return {};
    return liftString(status.error_buf);
  }
};

}  // namespace VelunorCore::testing
