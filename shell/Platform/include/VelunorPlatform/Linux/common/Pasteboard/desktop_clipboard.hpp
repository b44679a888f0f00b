#pragma once

#include <string_view>

namespace VelunorPlatform::Linux {

// The pasteboard type the dictated text and other UTF-8 text is set under
// on every Linux clipboard; it is offered to other programs as the
// desktop's UTF-8 text targets.
inline constexpr std::string_view clipboardPlainTextType = "public.utf8-plain-text";

}  // namespace VelunorPlatform::Linux
