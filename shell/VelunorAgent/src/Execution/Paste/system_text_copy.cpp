#include "VelunorAgent/Execution/Paste/system_text_copy.hpp"

#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"

namespace VelunorAgent {

bool SystemTextCopy::copy(const std::string& text) {
  // The core's copy answers whether the text was copied before it returns,
  // so the write is waited for here.
  SystemPasteboard board(*general_);
  return std::holds_alternative<PasteboardWrite::written>(writtenInPlace(board, text).value);
}

}  // namespace VelunorAgent
