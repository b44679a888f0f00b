#include "VelunorAgent/Targets/bundle_identifier.hpp"

#include <algorithm>

namespace VelunorAgent::BundleIdentifier {

namespace {

char lowered(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string lowercased(std::string_view bundleId) {
  std::string text(bundleId);
  std::transform(text.begin(), text.end(), text.begin(), lowered);
  return text;
}

bool same(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}

}  // namespace VelunorAgent::BundleIdentifier
