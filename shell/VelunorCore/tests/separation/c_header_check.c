/* The generated C header on its own, compiled as C11 and as C++: it needs
 * nothing but itself, and the three shared records keep their layouts. */
#include "velunor/ffi/generated/velunor_core.h"

#include <stddef.h>

#ifdef __cplusplus
#define LAYOUT(condition) static_assert(condition, #condition)
#else
#define LAYOUT(condition) _Static_assert(condition, #condition)
#endif

LAYOUT(sizeof(CoreBuffer) == 24);
LAYOUT(offsetof(CoreBuffer, capacity) == 0);
LAYOUT(offsetof(CoreBuffer, len) == 8);
LAYOUT(offsetof(CoreBuffer, data) == 16);
LAYOUT(sizeof(ForeignBytes) == 16);
LAYOUT(offsetof(ForeignBytes, len) == 0);
LAYOUT(offsetof(ForeignBytes, data) == 8);
LAYOUT(sizeof(CoreCallStatus) == 32);
LAYOUT(offsetof(CoreCallStatus, code) == 0);
LAYOUT(offsetof(CoreCallStatus, error_buf) == 8);
