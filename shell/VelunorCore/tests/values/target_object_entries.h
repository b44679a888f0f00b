#pragma once

// Entries of a core built for the tests that make the core's objects of the
// target path (a focus-changes collector, a watch of the core's own, a
// reader over held text) under fresh core handles, and tell how many of
// them are still alive.
#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

uint64_t velunor_test_target_focus_changes(void);
uint64_t velunor_test_target_focus_watch(void);
uint64_t velunor_test_target_held_reads(void);
// How many of the objects made by these entries are still alive.
uint32_t velunor_test_target_objects_alive(void);

#ifdef __cplusplus
}
#endif
