#include "VelunorAgent/Accessibility/text_reads.hpp"

#include <limits>
#include <utility>

#include "VelunorAgent/Accessibility/context_window.hpp"

namespace VelunorAgent {

ElementRead<std::u16string> unitsOfRange(std::u16string_view text, UTF16Span range) {
  if (range.start < 0 || range.end < range.start || static_cast<std::uint64_t>(range.end) > text.size())
    return std::unexpected(ElementReadFailure::other);
  return std::u16string(
      text.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end - range.start)));
}

ElementRead<std::u16string> boundedTextAnswer(std::u16string answer) {
  if (static_cast<std::int64_t>(answer.size()) > ContextWindow::maxReadUnits())
    return std::unexpected(ElementReadFailure::other);
  return answer;
}

ElementRead<UTF16Span> selectedSpan(std::int64_t location, std::int64_t length) {
  if (location < 0 || length < 0 || length > std::numeric_limits<std::int64_t>::max() - location)
    return std::unexpected(ElementReadFailure::other);
  return UTF16Span{location, location + length};
}

}  // namespace VelunorAgent
