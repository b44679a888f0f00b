/* A core crafted in plain C for the shell's tests: it answers what a real
 * core never does (statuses 3 and 4, an error buffer without data, futures
 * that wake twice) and counts what the shell calls. Its buffers come from
 * malloc, which the real core's free releases. */
#ifndef CRAFTED_CORE_H
#define CRAFTED_CORE_H

#include <stdint.h>

#include "velunor/ffi/generated/velunor_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next crafted_call: its status code, and the error buffer it writes:
 * the bytes given (error_len of them), or error_len with a null data
 * pointer when null_data is set. */
void crafted_set_status(int8_t code, const char* error, uint64_t error_len, int null_data);
int32_t crafted_call(CoreCallStatus* status);

/* Checksum entries with settable values, counting their reads. */
void crafted_set_checksum(int index, uint16_t value);
int crafted_checksum_reads(int index);
uint16_t crafted_checksum_0(void);
uint16_t crafted_checksum_1(void);
uint16_t crafted_checksum_2(void);
uint16_t crafted_checksum_3(void);
void crafted_set_version(uint32_t version);
uint32_t crafted_version(void);
int crafted_version_reads(void);

/* A future that answers "poll again" wakes times (each before the poll
 * returns), then "ready"; complete answers the status set here with the
 * byte or the buffer (copied from the given bytes). */
void crafted_set_future(int wakes, int8_t code, const char* bytes, uint64_t len, int8_t byte);
uint64_t crafted_future_start(void);
void crafted_future_poll(uint64_t future, CoreFutureContinuation continuation, uint64_t data);
int8_t crafted_future_complete_i8(uint64_t future, CoreCallStatus* status);
CoreBuffer crafted_future_complete_buffer(uint64_t future, CoreCallStatus* status);
void crafted_future_free(uint64_t future);
/* With wakes < 0 a poll parks its continuation until crafted_release (a
 * release before the poll makes the poll answer at once). */
void crafted_release(int8_t poll_code);
int crafted_polls(void);
int crafted_completes(void);
int crafted_frees(void);
/* The continuation handles of the polls so far, the last first (up to 8). */
uint64_t crafted_continuation(int back);

#ifdef __cplusplus
}
#endif

#endif
