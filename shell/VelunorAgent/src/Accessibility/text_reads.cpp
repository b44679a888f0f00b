#include "VelunorAgent/Accessibility/text_reads.hpp"

#include <utility>

#include "VelunorAgent/Accessibility/context_window.hpp"

namespace VelunorAgent {

ElementRead<std::u16string> unitsOfRange(std::u16string_view text, UTF16Span range) {
  if (!isTextRange(range) || static_cast<std::uint64_t>(range.end) > text.size())
    return std::unexpected(ElementReadFailure::other);
  return std::u16string(
      text.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start)));
}

ElementRead<std::u16string> boundedTextAnswer(std::u16string answer) {
  if (static_cast<std::int64_t>(answer.size()) > ContextWindow::maxReadUnits())
    return std::unexpected(ElementReadFailure::other);
  return answer;
}

}  // namespace VelunorAgent
