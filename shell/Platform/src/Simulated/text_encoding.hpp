#pragma once

#include <string>
#include <string_view>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform::Simulated {

// UTF-16 to UTF-8 and back for the pasteboard's text and the log; a lone
// surrogate becomes U+FFFD, as does a malformed UTF-8 sequence.
std::string utf8(std::u16string_view text);
std::u16string utf16(const PasteboardBytes& bytes);
PasteboardBytes utf8Bytes(std::u16string_view text);
std::u16string widen(std::string_view ascii);

}  // namespace VelunorPlatform::Simulated
