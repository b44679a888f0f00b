#include "VelunorDesignTokens/velunor_fonts.hpp"

#include <string>
#include <system_error>

#include "VelunorDesignTokens/typography_tokens.hpp"

namespace VelunorDesignTokens {

namespace VelunorFonts {

namespace {

std::optional<std::filesystem::path> fontFile(const std::filesystem::path& bundle, std::string_view name) {
  const std::string file = std::string(name) + ".ttf";
  for (const std::filesystem::path& place : {bundle / "Fonts" / file, bundle / file}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error)) return place;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, RegistrationFailure> register_(VelunorPlatform::FontManager& fonts,
                                                   const ResourceCandidates& candidates) {
  // Without the bundle the application still runs, on the fallback fonts.
  const auto bundle = findResourceBundle(candidates);
  if (!bundle) return std::unexpected(RegistrationFailure::missingResource);
  for (const std::string_view name : fontResources) {
    const auto file = fontFile(*bundle, name);
    if (!file) return std::unexpected(RegistrationFailure::missingResource);
    const auto registered = fonts.registerFontsForFile(*file);
    if (!registered && !(registered.error().domain() == VelunorPlatform::ErrorDomain::fontManager &&
                         registered.error().code() == VelunorPlatform::FontManagerCode::alreadyRegistered)) {
      return std::unexpected(RegistrationFailure::unavailable);
    }
  }
  return {};
}

}  // namespace VelunorFonts

namespace VelunorNativeFonts {

VelunorPlatform::Views::Font body(double size, VelunorPlatform::FontManager& fonts,
                                  const ResourceCandidates& candidates) {
  (void)VelunorFonts::register_(fonts, candidates);
  VelunorPlatform::Views::Font font;
  font.size = size;
  if (fonts.hasFace(Faces::proportional)) font.family = std::string(Faces::proportional);
  return font;
}

}  // namespace VelunorNativeFonts

}  // namespace VelunorDesignTokens
