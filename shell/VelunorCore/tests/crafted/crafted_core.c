#include "crafted_core.h"

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

static int8_t call_code;
static char call_error[256];
static uint64_t call_error_len;
static int call_null_data;

static CoreBuffer copy_of(const char* bytes, uint64_t len) {
  /* An empty one still owns a byte, so that the core's free releases it. */
  CoreBuffer buffer = {len == 0 ? 1 : len, len, (uint8_t*)malloc(len == 0 ? 1 : len)};
  if (len != 0) memcpy(buffer.data, bytes, len);
  return buffer;
}

void crafted_set_status(int8_t code, const char* error, uint64_t error_len, int null_data) {
  call_code = code;
  call_error_len = error_len;
  call_null_data = null_data;
  if (error != NULL && error_len <= sizeof call_error) memcpy(call_error, error, error_len);
}

int32_t crafted_call(CoreCallStatus* status) {
  if (call_code == 0) return 42;
  status->code = call_code;
  if (call_null_data) {
    CoreBuffer nothing = {0, call_error_len, NULL};
    status->error_buf = nothing;
  } else if (call_code != 3 && call_code != 4) {
    status->error_buf = copy_of(call_error, call_error_len);
  }
  return 0;
}

static uint16_t checksums[4];
static int checksum_reads[4];
static uint32_t version = 30;
static int version_reads;

void crafted_set_checksum(int index, uint16_t value) {
  checksums[index] = value;
  checksum_reads[index] = 0;
}
int crafted_checksum_reads(int index) { return checksum_reads[index]; }
uint16_t crafted_checksum_0(void) { return ++checksum_reads[0], checksums[0]; }
uint16_t crafted_checksum_1(void) { return ++checksum_reads[1], checksums[1]; }
uint16_t crafted_checksum_2(void) { return ++checksum_reads[2], checksums[2]; }
uint16_t crafted_checksum_3(void) { return ++checksum_reads[3], checksums[3]; }
void crafted_set_version(uint32_t value) {
  version = value;
  version_reads = 0;
}
uint32_t crafted_version(void) { return ++version_reads, version; }
int crafted_version_reads(void) { return version_reads; }

static int future_wakes;
static int8_t future_code;
static char future_bytes[256];
static uint64_t future_len;
static int8_t future_byte;
static atomic_int polls, completes, frees;
static CoreFutureContinuation parked;
static int released = -1;
static uint64_t parked_data;
static uint64_t continuations[8];

void crafted_set_future(int wakes, int8_t code, const char* bytes, uint64_t len, int8_t byte) {
  future_wakes = wakes;
  future_code = code;
  future_len = len;
  future_byte = byte;
  if (bytes != NULL && len <= sizeof future_bytes) memcpy(future_bytes, bytes, len);
  atomic_store(&polls, 0);
  atomic_store(&completes, 0);
  atomic_store(&frees, 0);
  parked = NULL;
  released = -1;
  memset(continuations, 0, sizeof continuations);
}

uint64_t crafted_future_start(void) { return 8; }

void crafted_future_poll(uint64_t future, CoreFutureContinuation continuation, uint64_t data) {
  (void)future;
  int count;
  if (future_wakes > 0 && future_wakes <= 2) {
    /* Recorded only in the tests that poll from one thread. */
    memmove(continuations + 1, continuations, sizeof continuations - sizeof continuations[0]);
    continuations[0] = data;
  }
  count = atomic_fetch_add(&polls, 1) + 1;
  if (future_wakes < 0 && released >= 0) {
    continuation(data, (int8_t)released);
    return;
  }
  if (future_wakes < 0) {
    parked = continuation;
    parked_data = data;
    return;
  }
  continuation(data, count <= future_wakes ? 1 : 0);
}

static void complete_status(CoreCallStatus* status) {
  atomic_fetch_add(&completes, 1);
  if (future_code == 0) return;
  status->code = future_code;
  status->error_buf = copy_of(future_bytes, future_len);
}

int8_t crafted_future_complete_i8(uint64_t future, CoreCallStatus* status) {
  (void)future;
  complete_status(status);
  return future_code == 0 ? future_byte : 0;
}

CoreBuffer crafted_future_complete_buffer(uint64_t future, CoreCallStatus* status) {
  CoreBuffer nothing = {0, 0, NULL};
  (void)future;
  complete_status(status);
  return future_code == 0 ? copy_of(future_bytes, future_len) : nothing;
}

void crafted_future_free(uint64_t future) {
  (void)future;
  atomic_fetch_add(&frees, 1);
}

void crafted_release(int8_t poll_code) {
  CoreFutureContinuation continuation = parked;
  parked = NULL;
  if (continuation == NULL) {
    released = poll_code; /* the next poll answers at once */
    return;
  }
  continuation(parked_data, poll_code);
}
int crafted_polls(void) { return atomic_load(&polls); }
int crafted_completes(void) { return atomic_load(&completes); }
int crafted_frees(void) { return atomic_load(&frees); }
uint64_t crafted_continuation(int back) { return continuations[back]; }
