#include "VelunorAgent/System/move_plan.hpp"

namespace VelunorAgent {

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The digit run at the front of the text, taken off it, without its
// leading zeros.
std::string_view takeNumber(std::string_view& text) noexcept {
  std::size_t end = 0;
  while (end < text.size() && isDigit(text[end])) ++end;
  auto number = text.substr(0, end);
  text.remove_prefix(end);
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return number;
}

}  // namespace

std::strong_ordering compareBuilds(std::string_view a, std::string_view b) noexcept {
  while (!a.empty() && !b.empty()) {
    if (isDigit(a.front()) && isDigit(b.front())) {
      const auto left = takeNumber(a);
      const auto right = takeNumber(b);
      if (left.size() != right.size()) return left.size() <=> right.size();
      if (const auto order = left.compare(right); order != 0) return order <=> 0;
      continue;
    }
    const auto left = static_cast<unsigned char>(a.front());
    const auto right = static_cast<unsigned char>(b.front());
    if (left != right) return left <=> right;
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  return a.size() <=> b.size();
}

MovePlan decide(const std::optional<std::string>& installedBuild, std::string_view ownBuild, bool quarantined,
                bool installedRuns) noexcept {
  if (!installedBuild) return MovePlan::copy;
  if (installedRuns) return MovePlan::openInstalled;
  const auto order = compareBuilds(*installedBuild, ownBuild);
  if (order < 0) return MovePlan::replace;
  if (order > 0) return MovePlan::openInstalled;
  return quarantined ? MovePlan::replace : MovePlan::openInstalled;
}

}  // namespace VelunorAgent
