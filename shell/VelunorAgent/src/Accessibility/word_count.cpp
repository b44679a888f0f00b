#include "VelunorAgent/Accessibility/word_count.hpp"

#include <limits>

#include "VelunorCore/generated/values_objects.hpp"

namespace VelunorAgent::WordCount {

std::int64_t count(const std::string& text) {
  const auto words = VelunorCore::selectionWordCount(text);
  // A text has fewer words than bytes, so this never clamps in practice.
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(words < most ? words : most);
}

}  // namespace VelunorAgent::WordCount
