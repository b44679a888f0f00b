#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "VelunorAgent/Accessibility/element_read_failure.hpp"
#include "VelunorAgent/Accessibility/utf16_span.hpp"

namespace VelunorAgent {

// The bounds every desktop's tree holds a text read and a selected range
// to, whatever its backend hands over.

// The units of the range of a field's text; a range that runs past the
// text's end is no read.
ElementRead<std::u16string> unitsOfRange(std::u16string_view text, UTF16Span range);

// An answer longer than the core's largest read is no read, whatever range
// was asked.
ElementRead<std::u16string> boundedTextAnswer(std::u16string answer);

}  // namespace VelunorAgent
