#pragma once

#include <cstdint>
#include <vector>

#include "sample_buffers.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace velunor::ffi::testing {

// A callback table whose methods the test never calls: only its release and
// clone slots, one table per table type and slot pair.
template <typename Table, void (*Free)(std::uint64_t), std::uint64_t (*Clone)(std::uint64_t)>
const Table* slots_only() {
  static const Table table = [] {
    Table made{};
    made.free = Free;
    made.clone = Clone;
    return made;
  }();
  return &table;
}

// A shell that answers every port call from one script: the status, error
// and answer of the next call, and what the core sent it. A test resets the
// script before it begins.
namespace scripted {

struct Script {
  std::int8_t code = 0;
  Bytes error;
  Bytes answer;
  // The answer of a call whose result is a byte or a 32-bit integer.
  std::int32_t scalar = 0;
  std::vector<Bytes> sent;
  std::vector<std::uint64_t> freed;
  // The handle the next clone answers, for a shell that mints its own.
  std::uint64_t next = 101;
};
inline Script script;

inline void answer_status(CoreCallStatus* status) {
  status->code = script.code;
  if (script.code != 0) status->error_buf = shell_buffer(script.error);
}
inline void answer_buffer(CoreBuffer* result, CoreCallStatus* status) {
  answer_status(status);
  if (script.code == 0) *result = shell_buffer(script.answer);
}
inline void answer_byte(std::int8_t* result, CoreCallStatus* status) {
  *result = static_cast<std::int8_t>(script.scalar);
  answer_status(status);
}
inline void slot_free(std::uint64_t handle) { script.freed.push_back(handle); }

inline void buffer_of_nothing(std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
  answer_buffer(result, status);
}
inline void buffer_of_buffer(std::uint64_t, CoreBuffer arg, CoreBuffer* result, CoreCallStatus* status) {
  script.sent.push_back(received(arg));
  answer_buffer(result, status);
}
inline void byte_of_nothing(std::uint64_t, std::int8_t* result, CoreCallStatus* status) { answer_byte(result, status); }

}  // namespace scripted
}  // namespace velunor::ffi::testing
