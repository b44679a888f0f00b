#include "common/StatusItem/status_icon_pixmaps.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "VelunorPlatform/Linux/common/Images/svg_pixbuf.hpp"

namespace VelunorPlatform::Linux {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string hexColour(const WindowColour& colour) {
  const auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", channel(colour.red), channel(colour.green),
                channel(colour.blue));
  return text.data();
}

WindowColour inkOf(const Image& image, const Appearance& appearance) {
  if (!image.isTemplate && image.configuration && !image.configuration->palette.empty())
    return image.configuration->palette.front().resolved(appearance);
  static constexpr std::array<std::string_view, 2> bases{"aqua", "darkAqua"};
  const bool dark = appearance.bestMatch(bases) == "darkAqua";
  return dark ? WindowColour{1, 1, 1, 1} : WindowColour{0, 0, 0, 1};
}

std::optional<StatusIconPixmap> draw(const std::string& svg, std::int32_t size) {
  GdkPixbuf* pixbuf = svgPixbuf(svg, size);
  std::optional<StatusIconPixmap> drawn;
  if (pixbuf != nullptr && gdk_pixbuf_get_n_channels(pixbuf) == 4 && gdk_pixbuf_get_has_alpha(pixbuf) &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    StatusIconPixmap pixmap;
    pixmap.width = gdk_pixbuf_get_width(pixbuf);
    pixmap.height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    pixmap.argb.reserve(static_cast<std::size_t>(pixmap.width * pixmap.height * 4));
    for (int y = 0; y < pixmap.height; ++y) {
      const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < pixmap.width; ++x) {
        const guchar* rgba = row + static_cast<std::ptrdiff_t>(x) * 4;
        pixmap.argb.insert(pixmap.argb.end(), {rgba[3], rgba[0], rgba[1], rgba[2]});
      }
    }
    drawn = std::move(pixmap);
  }
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  return drawn;
}

}  // namespace

std::vector<StatusIconPixmap> statusIconPixmaps(const Image& image, const Appearance& appearance,
                                                const SystemSymbols& symbols) {
  return glyphPixmaps(image, appearance, symbols, statusIconSizes);
}

std::vector<StatusIconPixmap> glyphPixmaps(const Image& image, const Appearance& appearance,
                                           const SystemSymbols& symbols, std::span<const std::int32_t> sizes) {
  std::vector<StatusIconPixmap> pixmaps;
  if (!image.isSymbol()) return pixmaps;
  const auto glyph = symbols.svg(image.symbolName);
  if (!glyph) return pixmaps;
  for (const auto size : sizes) {
    std::string svg = *glyph;
    const auto pixels = std::to_string(size);
    replaceAll(svg, R"(width="100%")", "width=\"" + pixels + "\"");
    replaceAll(svg, R"(height="100%")", "height=\"" + pixels + "\"");
    replaceAll(svg, "currentColor", hexColour(inkOf(image, appearance)));
    if (auto drawn = draw(svg, size)) pixmaps.push_back(std::move(*drawn));
  }
  return pixmaps;
}

}  // namespace VelunorPlatform::Linux
