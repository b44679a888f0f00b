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
  // The size in a semibold or bold face; the regular one's unless a
  // metrics knows better.
  virtual Size measureHeavy(std::string_view text, double fontSize) const { return measure(text, fontSize); }
};

// A stand-in with one advance per grapheme (approximated by code point,
// combining marks and joiners adding nothing) and one line height per font
// size, both proportional to the size; heavy faces have an advance of their
// own, the regular one unless given.
class FixedAdvanceTextMetrics final : public TextMetrics {
 public:
  explicit FixedAdvanceTextMetrics(double advancePerPoint = 0.6, double lineHeightPerPoint = 1.2,
                                   double heavyAdvancePerPoint = 0)
      : advance_(advancePerPoint),
        lineHeight_(lineHeightPerPoint),
        heavyAdvance_(heavyAdvancePerPoint > 0 ? heavyAdvancePerPoint : advancePerPoint) {}
  Size measure(std::string_view text, double fontSize) const override;
  Size measureHeavy(std::string_view text, double fontSize) const override;

 private:
  Size measureWith(std::string_view text, double fontSize, double advance) const;

  double advance_;
  double lineHeight_;
  double heavyAdvance_;
};

// The metrics pages are laid out with: close to the sans-serif face the
// browser draws them in, its bold face wider.
const TextMetrics& pageTextMetrics();

}  // namespace VelunorPlatform::Views
