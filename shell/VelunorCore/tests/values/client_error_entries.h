#pragma once

// Entries of a core built for the tests that hand the client error across
// as a real entry answers it, until a real entry that fails with it is bound.
#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// Lifts a client error from the buffer and fails with it: status 1 and the
// error written back, or status 2 when the core refuses to read it.
void velunor_test_fail_with_client_error(CoreBuffer error, CoreCallStatus* status);

// Fails with the core's own client error number `which` (1 to 12, one per
// case, the error body and the session failure included): status 1.
void velunor_test_fail_with_core_client_error(uint8_t which, CoreCallStatus* status);

// Fails with the core's identity error whose failure is the core's case at
// `position` (from 0, in the core's order): status 1.
void velunor_test_fail_with_core_identity_failure(uint8_t position, CoreCallStatus* status);

#ifdef __cplusplus
}
#endif
