#pragma once

// Core objects of the HTTP hook made in this process for the tests of the
// shell's wrappers: a hook implemented in the core, and a request and reply
// as a test core hands them over.
#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// A hook implemented in the core, lowered as the core hands one out: an even
// handle. It keeps every request and reply it is sent.
uint64_t velunor_test_core_hook(void);
// How many times the core's hook was sent a request.
uint32_t velunor_test_core_hook_sends(void);
// A hooked GET of "/v1/x?a=1" with an "authorization" header, and a reply
// that nothing waits for.
uint64_t velunor_test_hooked_request(void);
uint64_t velunor_test_hooked_reply(void);

#ifdef __cplusplus
}
#endif
