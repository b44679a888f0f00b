#pragma once

// Entries of a core built for the tests that hand the screen catalogue's
// records across as the core writes them.
#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// The catalogue of the screen kind with case number `kind` (1 to 9) and no
// entries.
CoreBuffer velunor_test_empty_screen_catalogue(uint32_t kind);

// A visible entry with the id "e" and every list empty.
CoreBuffer velunor_test_bare_visible_entry(void);

// A visible entry with the id "full", two lines, three strings (the second
// empty), one heading and one shell-owned note.
CoreBuffer velunor_test_full_visible_entry(void);

// Fails with the catalogue error of case number `which` (1 to 3): status 1.
void velunor_test_fail_with_catalogue_error(uint8_t which, CoreCallStatus* status);

#ifdef __cplusplus
}
#endif
