#include "target/scalars.hpp"

#include <algorithm>

namespace velunor::session::target::scalars {

std::vector<Scalar> decode(std::u16string_view units) {
  std::vector<Scalar> out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      const char32_t code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                  (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      out.push_back({code_point, false});
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.push_back({U'\uFFFD', true});
    } else {
      out.push_back({unit, false});
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(std::span<const Scalar> scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (const Scalar& scalar : scalars) append_utf8(out, scalar.code_point);
  return out;
}

bool any_unpaired(std::span<const Scalar> scalars) noexcept {
  return std::any_of(scalars.begin(), scalars.end(), [](const Scalar& s) { return s.unpaired; });
}

}  // namespace velunor::session::target::scalars
