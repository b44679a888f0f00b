#pragma once

// A test's way around the server for the application policy: the policy a
// test core would receive at its first bootstrap, published straight into
// the core's policy access so that its session may write.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Publishes a policy that denies nothing, valid around `now_ms` on the
// core's wall clock. `core` is a handle of the core; the caller still owns
// it.
void velunor_test_open_application_policy(uint64_t core, int64_t now_ms);

#ifdef __cplusplus
}
#endif
