#include "velunor/features/setup/email.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace velunor::features::setup::email {

namespace {

// One code point read at `at`, with where the next one starts; a broken
// sequence reads as a negative value, which is neither blank nor control.
struct Decoded {
  UChar32 point;
  std::size_t next;
};

Decoded decode(std::string_view text, std::size_t at) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 point = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, static_cast<std::int32_t>(text.size()), point);
  return {point, static_cast<std::size_t>(i)};
}

bool blank(UChar32 point) { return point >= 0 && u_isUWhiteSpace(point); }

bool control_character(UChar32 point) { return (point >= 0 && point <= 0x1F) || (point >= 0x7F && point <= 0x9F); }

// The text without the Unicode white space at either end.
std::string_view trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const Decoded d = decode(text, start);
    if (!blank(d.point)) break;
    start = d.next;
  }
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const Decoded d = decode(text, at);
    if (!blank(d.point)) end = d.next;
    at = d.next;
  }
  return text.substr(start, end - start);
}

}  // namespace

std::optional<std::string> EmailAddressInput::checked(std::string_view text) {
  const std::string_view address = trimmed(text);
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) return std::nullopt;
  if (address.size() > 254) return std::nullopt;
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (local.empty() || local.size() > 64 || domain.empty()) return std::nullopt;
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || address.back() == '.') {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < address.size();) {
    const Decoded d = decode(address, i);
    if (blank(d.point) || control_character(d.point)) return std::nullopt;
    i = d.next;
  }
  return std::string(address);
}

std::optional<std::string> EmailCode::checked(std::string_view text) {
  const std::string_view code = trimmed(text);
  if (code.size() != length) return std::nullopt;
  for (const char c : code) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(code);
}

}  // namespace velunor::features::setup::email
