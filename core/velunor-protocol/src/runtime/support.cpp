#include "runtime/support.hpp"

#include <cmath>

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime {

bool units_equal(std::u16string_view units, std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (!ascii) return units == protocol::text::utf16_from_utf8(text);
  if (units.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (units[i] != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

std::optional<std::int64_t> exact_int64(double number) noexcept {
  if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return std::nullopt;
  if (std::trunc(number) != number) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

}  // namespace velunor::protocol::runtime
