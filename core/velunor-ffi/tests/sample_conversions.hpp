#pragma once

#include <expected>
#include <string>

#include "sample_hand_types.hpp"
#include "velunor/ffi/generated/sample.hpp"

// The conversions of the sample family's custom types.
namespace velunor::ffi::sample {

generated::SpanMirror span_mirror_of(const HandSpan& span);
// Refuses an empty span.
std::expected<HandSpan, std::string> hand_span_from(generated::SpanMirror mirror);
generated::SpanMirror notice_mirror_of(const HandNotice& notice);

}  // namespace velunor::ffi::sample
