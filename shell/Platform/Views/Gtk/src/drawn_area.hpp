#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "VelunorPlatform/Windows/rect.hpp"
#include "paint.hpp"

namespace VelunorPlatform::Views::Gtk {

struct RegionRelease {
  void operator()(cairo_region_t* region) const noexcept { cairo_region_destroy(region); }
};
using Region = std::unique_ptr<cairo_region_t, RegionRelease>;

// One thing a window draws: its box in window points, what it paints there
// (none: it covers its whole box, as a text's or a control's does) and the
// opacity it is drawn with.
struct DrawnPiece {
  Rect box;
  const Paint* paint = nullptr;
  double opacity = 1;
};

// Where a window with no background of its own shows something, in whole
// pixels of its points: `touched` holds every pixel any piece paints at
// all, the part that should take the pointer; `solid` those painted at
// least half opaque, the part an X server without a compositor should
// show, since it cannot blend the rest and would show it black.
struct DrawnArea {
  Region touched;
  Region solid;
};
DrawnArea drawnArea(const std::vector<DrawnPiece>& pieces, int width, int height);

// Whether two regions hold the same pixels; a missing region equals only
// another missing one.
bool sameRegion(const cairo_region_t* a, const cairo_region_t* b);

}  // namespace VelunorPlatform::Views::Gtk
