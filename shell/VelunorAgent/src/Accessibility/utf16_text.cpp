#include "VelunorAgent/Accessibility/utf16_text.hpp"

namespace VelunorAgent {

namespace {

bool isHigh(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendScalar(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

}  // namespace

std::int64_t utf16Length(std::string_view utf8) noexcept {
  std::int64_t units = 0;
  for (const auto byte : utf8) {
    const auto value = static_cast<unsigned char>(byte);
    if ((value & 0xC0) == 0x80) continue;  // a continuation byte
    units += value >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::u16string utf16Repairing(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t scalar = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0;
    for (int i = 1; valid && i <= extra; ++i) {
      if (at + static_cast<std::size_t>(i) >= utf8.size()) {
        valid = false;
        break;
      }
      const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
      if ((next & 0xC0) != 0x80) valid = false;
      scalar = (scalar << 6) | (next & 0x3F);
    }
    constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (valid && (scalar < least[extra] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))) valid = false;
    if (!valid) {
      out += u'\uFFFD';
      ++at;
      continue;
    }
    if (scalar >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(scalar);
    }
    at += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool isWellFormedUtf16(std::span<const char16_t> units) noexcept {
  for (std::size_t at = 0; at < units.size(); ++at) {
    if (isLow(units[at])) return false;
    if (!isHigh(units[at])) continue;
    if (at + 1 == units.size() || !isLow(units[at + 1])) return false;
    ++at;
  }
  return true;
}

std::string utf8Repairing(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t at = 0; at < units.size(); ++at) {
    const char16_t unit = units[at];
    if (isHigh(unit) && at + 1 < units.size() && isLow(units[at + 1])) {
      appendScalar(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[at + 1] - 0xDC00));
      ++at;
    } else if (isHigh(unit) || isLow(unit)) {
      appendScalar(out, 0xFFFD);
    } else {
      appendScalar(out, unit);
    }
  }
  return out;
}

namespace {

// Whether a pair starts at this unit, so that the next one is its second half.
bool pairAt(std::u16string_view units, std::size_t at) noexcept {
  return isHigh(units[at]) && at + 1 < units.size() && isLow(units[at + 1]);
}

}  // namespace

std::optional<std::int64_t> characterOffset(std::u16string_view units, std::int64_t utf16Offset) noexcept {
  if (utf16Offset < 0 || static_cast<std::uint64_t>(utf16Offset) > units.size()) return std::nullopt;
  const auto end = static_cast<std::size_t>(utf16Offset);
  std::int64_t characters = 0;
  std::size_t at = 0;
  while (at < end) {
    at += pairAt(units, at) ? 2 : 1;
    ++characters;
  }
  if (at != end) return std::nullopt;
  return characters;
}

std::optional<std::int64_t> utf16Offset(std::u16string_view units, std::int64_t characterOffset) noexcept {
  if (characterOffset < 0) return std::nullopt;
  std::size_t at = 0;
  for (std::int64_t characters = 0; characters < characterOffset; ++characters) {
    if (at >= units.size()) return std::nullopt;
    at += pairAt(units, at) ? 2 : 1;
  }
  return static_cast<std::int64_t>(at);
}

std::int64_t characterLength(std::u16string_view units) noexcept {
  return characterOffset(units, static_cast<std::int64_t>(units.size())).value_or(0);
}

}  // namespace VelunorAgent
