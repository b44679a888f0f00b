#pragma once

#include <array>
#include <expected>
#include <string_view>

#include "VelunorDesignTokens/resource_bundle.hpp"
#include "VelunorPlatform/Fonts/font_manager.hpp"
#include "VelunorPlatform/Views/Nodes/style.hpp"

namespace VelunorDesignTokens {

namespace VelunorFonts {

enum class RegistrationFailure {
  missingResource,  // no resource bundle, or a font file in neither place in it
  unavailable,      // the font manager refused a file for another reason than having it already
};

// The font files of the bundle, in the order they register.
inline constexpr std::array<std::string_view, 2> fontResources = {"AtkinsonHyperlegibleNext-VF",
                                                                  "AtkinsonHyperlegibleMono-VF"};

// Registers both font files for this process, each from the bundle's "Fonts"
// folder or else its root; the first failure ends it. A file registered
// before counts as success, so it may run any number of times.
std::expected<void, RegistrationFailure> register_(VelunorPlatform::FontManager& fonts,
                                                   const ResourceCandidates& candidates);

}  // namespace VelunorFonts

namespace VelunorNativeFonts {

// The design's proportional face at that size once it is registered, else
// the system font of that size; registers first and ignores a failure.
VelunorPlatform::Views::Font body(double size, VelunorPlatform::FontManager& fonts,
                                  const ResourceCandidates& candidates);

}  // namespace VelunorNativeFonts

}  // namespace VelunorDesignTokens
