#include "velunor/protocol/runtime/native_text.hpp"

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime {

NativeText NativeText::from_text(std::string_view text) { return NativeText(text::utf16_from_utf8(text)); }

std::string NativeText::text() const { return text::utf8_from_utf16(units); }

std::string NativeText::debug() const {
  std::string out = "NativeText { units: [";
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(static_cast<unsigned>(units[i]));
  }
  out += "] }";
  return out;
}

std::ostream& operator<<(std::ostream& out, const NativeText& text) { return out << text.debug(); }

}  // namespace velunor::protocol::runtime
