#include "velunor/protocol/runtime/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime::unicode {

namespace {

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string map_case(std::u16string_view units, CaseMapping mapping) {
  if (units.empty()) return {};
  const auto* source = reinterpret_cast<const UChar*>(units.data());
  const auto length = static_cast<int32_t>(units.size());
  std::u16string out(units.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed =
      mapping(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), source, length, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    needed = mapping(reinterpret_cast<UChar*>(out.data()), needed, source, length, "", &status);
  }
  if (U_FAILURE(status)) return std::u16string(units);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

std::u16string lower_case(std::u16string_view units) { return map_case(units, &u_strToLower); }
std::u16string upper_case(std::u16string_view units) { return map_case(units, &u_strToUpper); }

std::string lower_case(std::string_view text) {
  return protocol::text::utf8_from_utf16(lower_case(protocol::text::utf16_from_utf8(text)));
}

std::int8_t general_category(char32_t c) noexcept { return u_charType(static_cast<UChar32>(c)); }
bool is_control(char32_t c) noexcept { return general_category(c) == U_CONTROL_CHAR; }
bool is_format(char32_t c) noexcept { return general_category(c) == U_FORMAT_CHAR; }
bool is_line_or_paragraph_separator(char32_t c) noexcept {
  const auto category = general_category(c);
  return category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

char32_t next_code_point(std::string_view text, std::size_t& offset) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<int32_t>(offset);
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(bytes, i, static_cast<int32_t>(text.size()), c);
  offset = static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

}  // namespace velunor::protocol::runtime::unicode
