#include "VelunorPlatform/Linux/common/Images/svg_pixbuf.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorPlatform::Linux {

GdkPixbuf* svgPixbuf(std::string_view svg, int side) {
  GlibError error;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", error.out());
  if (loader == nullptr) {
    error.report("Loading the SVG image loader");
    return nullptr;
  }
  gdk_pixbuf_loader_set_size(loader, side, side);
  bool drawn =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), error.out()) != FALSE;
  if (!drawn) error.report("Drawing an SVG image");
  // Closed even after a failed write, as the loader asks; that error is
  // the write's again.
  GlibError closing;
  if (gdk_pixbuf_loader_close(loader, closing.out()) == FALSE) {
    if (drawn) closing.report("Drawing an SVG image");
    drawn = false;
  }
  GdkPixbuf* pixbuf = drawn ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace VelunorPlatform::Linux
