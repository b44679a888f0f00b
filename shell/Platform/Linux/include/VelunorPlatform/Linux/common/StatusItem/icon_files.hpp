#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "VelunorPlatform/StatusItem/image.hpp"
#include "VelunorPlatform/Symbols/system_symbols.hpp"

namespace VelunorPlatform::Linux {

// A symbol image drawn as the tray's icon is drawn, at each of the sizes (in
// pixels, square), written as a PNG file to the path `fileFor` names for
// that size (its folder made). False when a size could not be drawn or its
// file not written.
bool writeIconFiles(const Image& image, const Appearance& appearance, const SystemSymbols& symbols,
                    std::span<const std::int32_t> sizes,
                    const std::function<std::filesystem::path(std::int32_t)>& fileFor);

}  // namespace VelunorPlatform::Linux
