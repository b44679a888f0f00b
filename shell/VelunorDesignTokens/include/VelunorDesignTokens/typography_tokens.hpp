#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Views/Nodes/style.hpp"

namespace VelunorDesignTokens {

// The PostScript names of the design's two faces.
namespace Faces {
inline constexpr std::string_view proportional = "AtkinsonHyperlegibleNext-Regular";
inline constexpr std::string_view monospaced = "AtkinsonHyperlegibleMono-ExtraLight";
}  // namespace Faces

// A font by face, size and, where given, weight. An empty face is the
// system font. A token names its face whether or not the face is registered
// yet: the name is resolved when the text is drawn.
struct FontToken {
  std::string_view face;
  double size = 13;
  std::optional<VelunorPlatform::Views::FontWeight> weight;

  friend constexpr bool operator==(const FontToken&, const FontToken&) = default;

  // The view layer's font: the face by name, the weight when one is given.
  operator VelunorPlatform::Views::Font() const {
    VelunorPlatform::Views::Font font;
    font.size = size;
    font.weight = weight.value_or(VelunorPlatform::Views::FontWeight::regular);
    font.family = std::string(face);
    return font;
  }
};

namespace VelunorTokens::Typography {
namespace Detail {
using VelunorPlatform::Views::FontWeight;
constexpr FontToken next(double size) { return {Faces::proportional, size, std::nullopt}; }
constexpr FontToken next(double size, FontWeight weight) { return {Faces::proportional, size, weight}; }
constexpr FontToken mono(double size) { return {Faces::monospaced, size, FontWeight::regular}; }
}  // namespace Detail

// Only the bar's symbols use the system font; every "system" token is the
// design's proportional face.
inline constexpr FontToken barSymbol{{}, 16, VelunorPlatform::Views::FontWeight::regular};
inline constexpr auto system10Point5 = Detail::next(10.5);
inline constexpr auto system10Point5monospaced = Detail::mono(10.5);
inline constexpr auto system10semibold = Detail::next(10, Detail::FontWeight::semibold);
inline constexpr auto system11 = Detail::next(11);
inline constexpr auto system11bold = Detail::next(11, Detail::FontWeight::bold);
inline constexpr auto system11Point5 = Detail::next(11.5);
inline constexpr auto system11Point5medium = Detail::next(11.5, Detail::FontWeight::medium);
inline constexpr auto system11Point5monospaced = Detail::mono(11.5);
inline constexpr auto system11Point5semibold = Detail::next(11.5, Detail::FontWeight::semibold);
inline constexpr auto system11semibold = Detail::next(11, Detail::FontWeight::semibold);
inline constexpr auto system12 = Detail::next(12);
inline constexpr auto system12medium = Detail::next(12, Detail::FontWeight::medium);
inline constexpr auto system12Point5 = Detail::next(12.5);
inline constexpr auto system12Point5medium = Detail::next(12.5, Detail::FontWeight::medium);
inline constexpr auto system12semibold = Detail::next(12, Detail::FontWeight::semibold);
inline constexpr auto system13 = Detail::next(13);
inline constexpr auto system13medium = Detail::next(13, Detail::FontWeight::medium);
inline constexpr auto system13monospaced = Detail::mono(13);
inline constexpr auto system13Point5 = Detail::next(13.5);
inline constexpr auto system13semibold = Detail::next(13, Detail::FontWeight::semibold);
inline constexpr auto system14semibold = Detail::next(14, Detail::FontWeight::semibold);
inline constexpr auto system15 = Detail::next(15);
inline constexpr auto system15medium = Detail::next(15, Detail::FontWeight::medium);
inline constexpr auto system15semibold = Detail::next(15, Detail::FontWeight::semibold);
inline constexpr auto system16 = Detail::next(16);
inline constexpr auto system17semibold = Detail::next(17, Detail::FontWeight::semibold);
inline constexpr auto system18 = Detail::next(18);
inline constexpr auto system21semibold = Detail::next(21, Detail::FontWeight::semibold);
inline constexpr auto system22light = Detail::next(22, Detail::FontWeight::light);
inline constexpr auto system24light = Detail::next(24, Detail::FontWeight::light);
inline constexpr auto system25semibold = Detail::next(25, Detail::FontWeight::semibold);
inline constexpr auto system30bold = Detail::next(30, Detail::FontWeight::bold);
}  // namespace VelunorTokens::Typography

}  // namespace VelunorDesignTokens
