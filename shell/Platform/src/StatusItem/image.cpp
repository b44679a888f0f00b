#include "VelunorPlatform/StatusItem/image.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "VelunorPlatform/Symbols/system_symbols.hpp"

namespace VelunorPlatform {

std::optional<std::string> Appearance::bestMatch(std::span<const std::string_view> names) const {
  const auto offered = [&](std::string_view candidate) {
    return std::find(names.begin(), names.end(), candidate) != names.end();
  };
  if (offered(name)) return name;
  // A vibrant appearance draws like its base.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> bases{
      std::pair{std::string_view{"vibrantLight"}, std::string_view{"aqua"}},
      std::pair{std::string_view{"vibrantDark"}, std::string_view{"darkAqua"}}};
  for (const auto& [vibrant, base] : bases) {
    if (name == vibrant && offered(base)) return std::string(base);
  }
  return std::nullopt;
}

Colour Colour::dynamic(Provider provider) {
  Colour colour;
  colour.provider_ = std::make_shared<const Provider>(std::move(provider));
  return colour;
}

WindowColour Colour::resolved(const Appearance& appearance) const {
  return provider_ ? (*provider_)(appearance) : fixed_;
}

std::optional<Image> Image::systemSymbol(const SystemSymbols& symbols, std::string_view name,
                                         std::optional<std::string> accessibilityDescription) {
  if (name.empty() || !symbols.svg(name)) return std::nullopt;
  Image image;
  image.symbolName = std::string(name);
  image.accessibilityDescription = std::move(accessibilityDescription);
  return image;
}

Image Image::blank(double width, double height) {
  Image image;
  image.width = width;
  image.height = height;
  return image;
}

std::optional<Image> Image::withSymbolConfiguration(SymbolConfiguration configuration) const {
  if (!isSymbol()) return std::nullopt;
  auto configured = *this;
  configured.configuration = std::move(configuration);
  return configured;
}

}  // namespace VelunorPlatform
