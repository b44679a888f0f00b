#include "drawn_area.hpp"

#include <algorithm>
#include <cmath>

namespace VelunorPlatform::Views::Gtk {
namespace {

// Each row's runs of pixels whose coverage reaches `least`.
Region runsOf(const unsigned char* data, int stride, int width, int height, unsigned char least) {
  Region out(cairo_region_create());
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width;) {
      if (row[x] < least) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < width && row[x] >= least) ++x;
      const cairo_rectangle_int_t run{from, y, x - from, 1};
      cairo_region_union_rectangle(out.get(), &run);
    }
  }
  return out;
}

}  // namespace

DrawnArea drawnArea(const std::vector<DrawnPiece>& pieces, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(width, 1), std::max(height, 1));
  cairo_t* cairo = cairo_create(coverage);
  for (const DrawnPiece& piece : pieces) {
    if (piece.opacity <= 0 || piece.box.width <= 0 || piece.box.height <= 0) continue;
    cairo_save(cairo);
    cairo_translate(cairo, piece.box.x, piece.box.y);
    const bool painted =
        piece.paint != nullptr && (piece.paint->kind == Paint::Kind::shape || piece.paint->kind == Paint::Kind::fill ||
                                   piece.paint->kind == Paint::Kind::gradient);
    if (painted) {
      // The shape itself, with its rounded or round edges: its box's
      // corners outside it stay clear.
      cairo_push_group(cairo);
      paint(cairo, *piece.paint, piece.box.width, piece.box.height);
      cairo_pop_group_to_source(cairo);
      cairo_paint_with_alpha(cairo, std::min(piece.opacity, 1.0));
    } else {
      cairo_rectangle(cairo, 0, 0, piece.box.width, piece.box.height);
      cairo_set_source_rgba(cairo, 0, 0, 0, std::min(piece.opacity, 1.0));
      cairo_fill(cairo);
    }
    cairo_restore(cairo);
  }
  cairo_destroy(cairo);
  cairo_surface_flush(coverage);
  const unsigned char* data = cairo_image_surface_get_data(coverage);
  const int stride = cairo_image_surface_get_stride(coverage);
  DrawnArea out{runsOf(data, stride, width, height, 1), runsOf(data, stride, width, height, 128)};
  cairo_surface_destroy(coverage);
  return out;
}

bool sameRegion(const cairo_region_t* a, const cairo_region_t* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return cairo_region_equal(a, b) != 0;
}

}  // namespace VelunorPlatform::Views::Gtk
