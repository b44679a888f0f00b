#include "VelunorPlatform/Linux/common/StatusItem/icon_files.hpp"

#include <cairo.h>

#include <cstring>
#include <system_error>

#include "common/StatusItem/status_icon_pixmaps.hpp"

namespace VelunorPlatform::Linux {

namespace {

// Cairo's ARGB32 is one native-endian word per pixel with the colour
// premultiplied by its alpha; the pixmap's bytes are A, R, G, B straight.
bool writePng(const StatusIconPixmap& pixmap, const std::filesystem::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixmap.width, pixmap.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < pixmap.height; ++y) {
    for (int x = 0; x < pixmap.width; ++x) {
      const auto* argb = &pixmap.argb[static_cast<std::size_t>((y * pixmap.width + x) * 4)];
      const auto premultiplied = [&](std::uint8_t channel) {
        return static_cast<std::uint32_t>((channel * argb[0] + 127) / 255);
      };
      const std::uint32_t word = static_cast<std::uint32_t>(argb[0]) << 24 | premultiplied(argb[1]) << 16 |
                                 premultiplied(argb[2]) << 8 | premultiplied(argb[3]);
      std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, &word,
                  sizeof word);
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace

bool writeIconFiles(const Image& image, const Appearance& appearance, const SystemSymbols& symbols,
                    std::span<const std::int32_t> sizes,
                    const std::function<std::filesystem::path(std::int32_t)>& fileFor) {
  const auto pixmaps = glyphPixmaps(image, appearance, symbols, sizes);
  if (pixmaps.size() != sizes.size()) return false;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto file = fileFor(sizes[i]);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error || !writePng(pixmaps[i], file)) return false;
  }
  return true;
}

}  // namespace VelunorPlatform::Linux
