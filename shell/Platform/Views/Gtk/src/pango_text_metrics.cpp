#include "pango_text_metrics.hpp"

#include <pango/pangocairo.h>

namespace VelunorPlatform::Views::Gtk {

PangoTextMetrics::PangoTextMetrics()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())),
      layout_(pango_layout_new(context_)) {}

PangoTextMetrics::~PangoTextMetrics() {
  g_object_unref(layout_);
  g_object_unref(context_);
}

Size PangoTextMetrics::measure(std::string_view text, double fontSize) const {
  return measureWith(text, fontSize, PANGO_WEIGHT_NORMAL);
}

Size PangoTextMetrics::measureHeavy(std::string_view text, double fontSize) const {
  return measureWith(text, fontSize, PANGO_WEIGHT_SEMIBOLD);
}

Size PangoTextMetrics::measureWith(std::string_view text, double fontSize, PangoWeight weight) const {
  auto key = std::make_tuple(std::string(text), fontSize, static_cast<int>(weight));
  if (const auto found = measured_.find(key); found != measured_.end()) return found->second;
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
  int width = 0;
  int height = 0;
  pango_layout_get_size(layout_, &width, &height);
  const Size size{static_cast<double>(width) / PANGO_SCALE, static_cast<double>(height) / PANGO_SCALE};
  measured_.emplace(std::move(key), size);
  return size;
}

}  // namespace VelunorPlatform::Views::Gtk
