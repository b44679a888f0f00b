// A run of display text keeps its kind beside its text rather than as a
// variant; it crosses as the kind's case number (text 1, key 2) and then the
// text.

#include <cstdint>

#include "velunor/ffi/generated/screen_shared_converters.hpp"

namespace velunor::ffi {

void Converter<protocol::copy::TextSegment>::write(const protocol::copy::TextSegment& value, ByteWriter& out) {
  out.put_i32(value.kind == protocol::copy::TextSegment::Kind::key ? 2 : 1);
  out.put_string(value.value);
}

}  // namespace velunor::ffi
