#pragma once

#include <string_view>

// The toolkit's image type, declared as its header does, so that this
// header needs no toolkit.
struct _GdkPixbuf;

namespace VelunorPlatform::Linux {

// An SVG document drawn at `side` pixels square, as a new reference the
// caller releases with g_object_unref; null (the cause logged) when it
// cannot be drawn. Main thread.
_GdkPixbuf* svgPixbuf(std::string_view svg, int side);

}  // namespace VelunorPlatform::Linux
