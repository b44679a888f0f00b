#pragma once

// A test's finer hold on a live tap than its handle's methods give: whether
// the session's uplink has taken its capture's start, which a test must
// know before it lets the session's audio start check run.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the latest uplink the tap was given has recorded its capture's
// start report. The tap tells the test library's change notifier when it
// does, so a test may wait on it. `tap` is a handle of the tap; the caller
// still owns it.
bool velunor_test_tap_uplink_started(uint64_t tap);

#ifdef __cplusplus
}
#endif
