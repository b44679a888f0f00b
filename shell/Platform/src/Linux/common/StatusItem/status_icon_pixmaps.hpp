#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "VelunorPlatform/StatusItem/image.hpp"
#include "VelunorPlatform/Symbols/system_symbols.hpp"

namespace VelunorPlatform::Linux {

// One size of a tray icon: ARGB32 pixels, each A, R, G, B in that byte
// order (network order), rows from the top.
struct StatusIconPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;
};

// The sizes a tray picks from.
inline constexpr std::int32_t statusIconSizes[] = {22, 44};

// A status item's image drawn from the symbol's glyph in each of the tray's
// sizes: a template in the text colour of the appearance (dark on a light
// bar, light on a dark one), any other image in the first colour of its
// palette, or the text colour when it has none. None for a blank image or
// a symbol the set lacks.
std::vector<StatusIconPixmap> statusIconPixmaps(const Image& image, const Appearance& appearance,
                                                const SystemSymbols& symbols);
// The same drawing in the sizes given, each `size` pixels square.
std::vector<StatusIconPixmap> glyphPixmaps(const Image& image, const Appearance& appearance,
                                           const SystemSymbols& symbols, std::span<const std::int32_t> sizes);

}  // namespace VelunorPlatform::Linux
