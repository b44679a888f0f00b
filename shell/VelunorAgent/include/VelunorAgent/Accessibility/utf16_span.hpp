#pragma once

#include "VelunorPlatform/Accessibility/utf16_span.hpp"

namespace VelunorAgent {

using VelunorPlatform::isSelectableRange;
using VelunorPlatform::UTF16Span;

}  // namespace VelunorAgent
