#pragma once

#include "VelunorPlatform/Accessibility/utf16_span.hpp"

namespace VelunorAgent {

using VelunorPlatform::isTextRange;
using VelunorPlatform::UTF16Span;

}  // namespace VelunorAgent
