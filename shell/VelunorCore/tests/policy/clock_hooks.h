#pragma once

// A test's finer hold on a test clock than its handle's methods give: which
// sleepers an advance woke, told only once their tasks have run, so that a
// test need not read a sleeper count while other timers may still register.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Moves the clock forward by `by_ms` and blocks until every sleeper it woke
// has resumed; how many it woke. `clock` is a handle of the clock; the
// caller still owns it.
uint32_t velunor_test_clock_advance_and_settle(uint64_t clock, uint64_t by_ms);

#ifdef __cplusplus
}
#endif
