#include "runtime/units.hpp"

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
  if (!ascii) return units == text::utf16_from_utf8(text);
  if (units.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (units[i] != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

}  // namespace velunor::protocol::runtime
