#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform {

// The system's named symbol images ("mic", "trash", ...). A name the system
// does not know has no image, and the caller falls back as it sees fit.
class SystemSymbols {
 public:
  virtual ~SystemSymbols() = default;
  // The symbol as a standalone SVG document drawn in the current text
  // colour (`currentColor`) and filling the box it is put in.
  virtual std::optional<std::string> svg(std::string_view name) const = 0;
};

}  // namespace VelunorPlatform
