#include "target/scalars.hpp"

#include <algorithm>

namespace velunor::session::target::scalars {

std::vector<Scalar> decode(std::u16string_view units) {
  std::vector<Scalar> out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      const char32_t code_point =
          0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      out.push_back({code_point, false, i});
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.push_back({U'\uFFFD', true, i});
    } else {
      out.push_back({unit, false, i});
    }
  }
  return out;
}

bool any_unpaired(std::span<const Scalar> scalars) noexcept {
  return std::any_of(scalars.begin(), scalars.end(), [](const Scalar& s) { return s.unpaired; });
}

}  // namespace velunor::session::target::scalars
