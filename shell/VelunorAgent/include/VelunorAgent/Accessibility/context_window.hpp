#pragma once

#include <cstdint>

#include "VelunorAgent/Accessibility/utf16_span.hpp"
#include "VelunorCore/generated/target_context.hpp"

namespace VelunorAgent {

// The core's bounds of context reads, asked once per process on first use:
// no bound is written down in the shell.
namespace ContextWindow {

const VelunorCore::ContextReadBounds& bounds();
// The largest selection the core reads, in UTF-16 code units.
std::int64_t selectionUnits();
// The largest single text read, asked or answered, in UTF-16 code units.
std::int64_t maxReadUnits();
// Whether a text read of that range may be asked for: it starts at or after
// the text's start, does not run backwards and is no longer than the
// largest read.
bool isReadable(UTF16Span range);

}  // namespace ContextWindow

}  // namespace VelunorAgent
