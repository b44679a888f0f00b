#pragma once

#include <pango/pango.h>

#include <map>
#include <string>
#include <tuple>
#include <string_view>

#include "VelunorPlatform/Views/Layout/text_metrics.hpp"

namespace VelunorPlatform::Views::Gtk {

// Texts measured by Pango in the face the host's labels draw them in, so
// that the lines the layout breaks are the lines the labels show. Each
// text, size and weight is measured once: a window laid out again for each
// frame of an animation asks for the same texts every time.
class PangoTextMetrics final : public TextMetrics {
 public:
  PangoTextMetrics();
  ~PangoTextMetrics() override;
  PangoTextMetrics(const PangoTextMetrics&) = delete;
  PangoTextMetrics& operator=(const PangoTextMetrics&) = delete;

  Size measure(std::string_view text, double fontSize) const override;
  Size measureHeavy(std::string_view text, double fontSize) const override;

  // The family the labels are drawn in.
  static constexpr const char* family = "Sans";

 private:
  Size measureWith(std::string_view text, double fontSize, PangoWeight weight) const;

  mutable std::map<std::tuple<std::string, double, int>, Size, std::less<>> measured_;
  PangoContext* context_;
  PangoLayout* layout_;
};

}  // namespace VelunorPlatform::Views::Gtk
