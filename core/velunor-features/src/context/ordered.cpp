#include "velunor/features/context/ordered.hpp"

#include <cstddef>
#include <numeric>

namespace velunor::features::context {

std::vector<std::uint32_t> ordered(ports::Formatter& formatter, const std::vector<std::string>& texts,
                                   ports::Collation collation) {
  if (texts.empty()) return {};
  std::vector<std::uint32_t> answer = formatter.order(texts, collation);
  bool accepted = answer.size() == texts.size();
  std::vector<bool> seen(texts.size(), false);
  for (std::size_t i = 0; accepted && i < answer.size(); ++i) {
    const std::uint32_t index = answer[i];
    accepted = index < texts.size() && !seen[index];
    if (accepted) seen[index] = true;
  }
  if (accepted) return answer;
  std::vector<std::uint32_t> identity(texts.size());
  std::iota(identity.begin(), identity.end(), std::uint32_t{0});
  return identity;
}

}  // namespace velunor::features::context
