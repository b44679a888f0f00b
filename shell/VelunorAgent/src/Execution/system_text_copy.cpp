#include "VelunorAgent/Execution/system_text_copy.hpp"

#include "VelunorAgent/Execution/system_pasteboard.hpp"

namespace VelunorAgent {

bool SystemTextCopy::copy(const std::string& text) {
  SystemPasteboard board(*general_);
  return std::holds_alternative<PasteboardWrite::written>(board.writeVelunor(text).value);
}

}  // namespace VelunorAgent
