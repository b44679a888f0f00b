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

// Remembers the core's runtime (not the core), so that the test can wait
// for its threads at its end. `core` is a handle of the core; the caller
// still owns it.
void velunor_test_watch_core(uint64_t core);
// Remembers the runtime of a phone keyboard's client the same way. `client`
// is a handle of the client; the caller still owns it.
void velunor_test_watch_keyboard_client(uint64_t client);
// Remembers the runtime of an audio probe the same way. `probe` is a handle
// of the probe; the caller still owns it.
void velunor_test_watch_audio_probe(uint64_t probe);
// Stops every remembered runtime and waits until each of its threads has
// ended. A program linking these does so once more after its last test.
void velunor_test_join_cores(void);

// How many references the handles of a core object stand for now, the
// shell's and the core's own. `object` is a handle of it; the caller still
// owns it.
int64_t velunor_test_object_references(uint64_t object);

#ifdef __cplusplus
}
#endif
