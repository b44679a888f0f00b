#pragma once

// Two test seams of the screen tests, between the shell's binding and the
// testing core library: the shell's callback tables, caught as the load-time
// check registers them, so that a test calls a slot with bytes the core
// would never send; and a settings state that the core answers with one byte
// too many, once a test asks for it.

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

}  // namespace VelunorCore::testing
