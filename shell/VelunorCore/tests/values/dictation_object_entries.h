#pragma once

// Entries of a core built for the tests that make the core objects a core
// event hands over, as the event fan-out makes them, and tell whether any
// of them is still alive.
#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// A latency timeline with key-down at 100 ms and the first buffer at 180 ms:
// a fresh core handle.
uint64_t velunor_test_dictation_latency(void);
// The end of attempt `attempt`: a fresh core handle.
uint64_t velunor_test_attempt_end(uint64_t attempt, int8_t practice);
// How many of the objects made by these entries are still alive.
uint32_t velunor_test_dictation_objects_alive(void);

#ifdef __cplusplus
}
#endif
