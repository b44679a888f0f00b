#include "VelunorPlatform/Views/Layout/text_metrics.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace VelunorPlatform::Views {
namespace {

// Code points that join the grapheme before them: combining marks, the
// variation selectors and the zero-width joiner (with what it joins).
bool extendsGrapheme(std::uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

}  // namespace

Size FixedAdvanceTextMetrics::measure(std::string_view text, double fontSize) const {
  return measureWith(text, fontSize, advance_);
}

Size FixedAdvanceTextMetrics::measureHeavy(std::string_view text, double fontSize) const {
  return measureWith(text, fontSize, heavyAdvance_);
}

const TextMetrics& pageTextMetrics() {
  static const FixedAdvanceTextMetrics metrics(0.6, 1.2, 0.7);
  return metrics;
}

Size FixedAdvanceTextMetrics::measureWith(std::string_view text, double fontSize, double advance) const {
  std::size_t lines = 1;
  std::size_t graphemes = 0;
  std::size_t widest = 0;
  bool joinNext = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - i);
    std::uint32_t c = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += length;
    if (c == '\n') {
      widest = std::max(widest, graphemes);
      graphemes = 0;
      ++lines;
      continue;
    }
    if (c == 0x200D) {
      joinNext = true;
      continue;
    }
    if (!extendsGrapheme(c) && !joinNext) ++graphemes;
    joinNext = false;
  }
  widest = std::max(widest, graphemes);
  return {static_cast<double>(widest) * advance * fontSize, static_cast<double>(lines) * lineHeight_ * fontSize};
}

}  // namespace VelunorPlatform::Views
