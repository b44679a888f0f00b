#include "VelunorShellSupport/white_space.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace VelunorShellSupport {

namespace {

// The White_Space ranges, inclusive, in ascending order.
constexpr std::array<std::pair<char32_t, char32_t>, 10> whiteSpaceRanges{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

// The space separators (Zs), inclusive ranges in ascending order.
constexpr std::array<std::pair<char32_t, char32_t>, 7> spaceSeparatorRanges{{
    {0x0020, 0x0020},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

template <std::size_t N>
bool inRanges(const std::array<std::pair<char32_t, char32_t>, N>& ranges, char32_t scalar) noexcept {
  return std::any_of(ranges.begin(), ranges.end(),
                     [scalar](const auto& range) { return scalar >= range.first && scalar <= range.second; });
}

using ScalarTest = bool (*)(char32_t) noexcept;

bool isSpaceOrTab(char32_t scalar) noexcept { return scalar == 0x0009 || isSpaceSeparator(scalar); }

struct Decoded {
  char32_t scalar;
  std::size_t length;
};

unsigned byteAt(std::string_view text, std::size_t index) noexcept { return static_cast<unsigned char>(text[index]); }

// The well-formed scalar that starts at index, if one does.
std::optional<Decoded> decodeAt(std::string_view text, std::size_t index) noexcept {
  const unsigned lead = byteAt(text, index);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, scalar = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, scalar = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, scalar = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - index < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byteAt(text, index + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    scalar = (scalar << 6) | (next & 0x3F);
  }
  if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
  return Decoded{scalar, length};
}

// The length of the trimmed scalar that starts at index, or 0.
std::size_t spaceAt(std::string_view text, std::size_t index, ScalarTest isSpace) noexcept {
  const auto decoded = decodeAt(text, index);
  return decoded && isSpace(decoded->scalar) ? decoded->length : 0;
}

// The length of the trimmed scalar that ends just before end, or 0.
std::size_t spaceBefore(std::string_view text, std::size_t end, ScalarTest isSpace) noexcept {
  // A scalar is at most four bytes; find where the one ending here starts.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const auto start = end - length;
    if ((byteAt(text, start) & 0xC0) == 0x80) continue;
    const auto decoded = decodeAt(text, start);
    return decoded && decoded->length == length && isSpace(decoded->scalar) ? length : 0;
  }
  return 0;
}

std::string_view trimming(std::string_view text, ScalarTest isSpace) noexcept {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto length = spaceAt(text, start, isSpace);
    if (length == 0) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start) {
    const auto length = spaceBefore(text, end, isSpace);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(start, end - start);
}

}  // namespace

bool isWhiteSpace(char32_t scalar) noexcept { return inRanges(whiteSpaceRanges, scalar); }

bool isSpaceSeparator(char32_t scalar) noexcept { return inRanges(spaceSeparatorRanges, scalar); }

std::string_view trimmingWhiteSpace(std::string_view text) noexcept { return trimming(text, isWhiteSpace); }

std::string_view trimmingSpacesAndTabs(std::string_view text) noexcept { return trimming(text, isSpaceOrTab); }

}  // namespace VelunorShellSupport
