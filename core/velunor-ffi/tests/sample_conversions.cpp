#include "sample_conversions.hpp"

namespace velunor::ffi::sample {

generated::SpanMirror span_mirror_of(const HandSpan& span) { return {span.first, span.last - span.first + 1}; }

std::expected<HandSpan, std::string> hand_span_from(generated::SpanMirror mirror) {
  if (mirror.length == 0) return std::unexpected(std::string("HandSpan: an empty span"));
  return HandSpan{mirror.start, mirror.start + mirror.length - 1};
}

generated::SpanMirror notice_mirror_of(const HandNotice& notice) { return {notice.code, 0}; }

}  // namespace velunor::ffi::sample
