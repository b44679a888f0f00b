#pragma once

#include <string_view>

#include "VelunorPlatform/Views/Layout/geometry.hpp"

namespace VelunorPlatform::Views {

// How wide and high a text is in a font size: what the ideal-size pass asks
// when a view needs its fitting size before anything is drawn.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual Size measure(std::string_view text, double fontSize) const = 0;
};

// A stand-in with one advance per grapheme (approximated by code point,
// combining marks and joiners adding nothing) and one line height per font
// size, both proportional to the size.
class FixedAdvanceTextMetrics final : public TextMetrics {
 public:
  explicit FixedAdvanceTextMetrics(double advancePerPoint = 0.6, double lineHeightPerPoint = 1.2)
      : advance_(advancePerPoint), lineHeight_(lineHeightPerPoint) {}
  Size measure(std::string_view text, double fontSize) const override;

 private:
  double advance_;
  double lineHeight_;
};

}  // namespace VelunorPlatform::Views
