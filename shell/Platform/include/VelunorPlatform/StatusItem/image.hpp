#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Windows/window.hpp"

namespace VelunorPlatform {

class SystemSymbols;

// The appearance something is drawn in, by its platform name ("aqua",
// "darkAqua", "vibrantLight", "vibrantDark").
struct Appearance {
  std::string name = "aqua";

  // Of the names offered, the one this appearance draws most like: its own
  // name, else the light or dark base of a vibrant appearance; none when
  // none fits.
  std::optional<std::string> bestMatch(std::span<const std::string_view> names) const;
  friend bool operator==(const Appearance&, const Appearance&) = default;
};

// A colour of an image or a menu: fixed channels, or a provider asked for
// the channels each time the colour is drawn in some appearance. Two colours
// are equal when their channels are, or when they share one provider.
class Colour {
 public:
  using Provider = std::function<WindowColour(const Appearance&)>;

  Colour(WindowColour fixed = {}) : fixed_(fixed) {}  // NOLINT(google-explicit-constructor)
  static Colour dynamic(Provider provider);

  bool isDynamic() const noexcept { return provider_ != nullptr; }
  WindowColour resolved(const Appearance& appearance) const;
  friend bool operator==(const Colour& a, const Colour& b) {
    return a.provider_ == b.provider_ && (a.provider_ || a.fixed_ == b.fixed_);
  }

 private:
  WindowColour fixed_;
  std::shared_ptr<const Provider> provider_;
};

// The system's named colours, as this desktop draws them in every
// appearance: green (52, 199, 89), grey (142, 142, 147), red (255, 59, 48)
// in 8-bit sRGB.
namespace SystemColour {
inline constexpr WindowColour green{52.0 / 255, 199.0 / 255, 89.0 / 255, 1};
inline constexpr WindowColour grey{142.0 / 255, 142.0 / 255, 147.0 / 255, 1};
inline constexpr WindowColour red{1, 59.0 / 255, 48.0 / 255, 1};
}  // namespace SystemColour

enum class SymbolWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// How a symbol image is drawn: its point size and weight, and, when the
// palette is not empty, its layers in those colours instead of the text
// colour.
struct SymbolConfiguration {
  double pointSize = 13;
  SymbolWeight weight = SymbolWeight::regular;
  std::vector<Colour> palette;
  friend bool operator==(const SymbolConfiguration&, const SymbolConfiguration&) = default;
};

// An image of a menu or a status item button: one of the system's named
// symbols, or a blank image of a size. A template image is drawn in the
// colour of its surroundings (the panel tints it); any other keeps its
// own colours.
struct Image {
  std::string symbolName;  // empty for a blank image
  double width = 0;        // a blank image's size in points
  double height = 0;
  std::optional<SymbolConfiguration> configuration;
  bool isTemplate = false;
  std::optional<std::string> accessibilityDescription;

  // The named symbol, when the system has it.
  static std::optional<Image> systemSymbol(const SystemSymbols& symbols, std::string_view name,
                                           std::optional<std::string> accessibilityDescription);
  static Image blank(double width, double height);
  bool isSymbol() const noexcept { return !symbolName.empty(); }
  // The same symbol drawn with that configuration; none for a blank image,
  // which has nothing to configure.
  std::optional<Image> withSymbolConfiguration(SymbolConfiguration configuration) const;
  friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace VelunorPlatform
