#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "VelunorPlatform/Symbols/system_symbols.hpp"

namespace VelunorPlatform {

// The symbols velunor draws itself, on every desktop: exactly the names the
// views draw, each a plain line drawing of our own on a 24-point grid.
class DrawnSymbols final : public SystemSymbols {
 public:
  std::optional<std::string> svg(std::string_view name) const override;
  // Every name the set knows, in alphabetical order.
  static std::span<const std::string_view> names();
};

}  // namespace VelunorPlatform
