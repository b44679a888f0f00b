#pragma once

// Two test seams of the screen tests, between the shell's binding and the
// testing core library: the shell's callback tables, caught as the load-time
// check registers them, so that a test calls a slot with bytes the core
// would never send; and a settings state that the core answers with one byte
// too many, once a test asks for it.

#include <cstdint>
#include <memory>
#include <string>

#include "VelunorCore/boundary_runtime.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace VelunorCore::testing {

// The tables as the shell registered them (registering them first, when no
// call did yet); each stops the test program when the shell registered none.
const KeyValueStoreCallbackTable& keyValueStoreTable();
const KeyboardReadingsCallbackTable& keyboardReadingsTable();
const SetupHotkeyCallbackTable& setupHotkeyTable();
const SetupKeysCallbackTable& setupKeysTable();
const ThisDeviceFactsCallbackTable& thisDeviceFactsTable();

// The next settings state the core answers carries one more byte.
void padNextSettingsState();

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
