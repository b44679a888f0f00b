#pragma once

// Entries of a core built for the tests that make the core object the setup
// screen hands the shell's trust prompt to hear the application's
// activations, over a listener that counts what it hears.
#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// A fresh core handle of a new activation object over a new listener.
uint64_t velunor_test_app_activations(void);
// How many activations the listeners heard since the process started.
uint32_t velunor_test_activations_heard(void);
// How many of the listeners made by these entries are still alive.
uint32_t velunor_test_activation_listeners_alive(void);

#ifdef __cplusplus
}
#endif
