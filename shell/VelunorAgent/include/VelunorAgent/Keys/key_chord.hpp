#pragma once

#include <cstdint>
#include <optional>

#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent {

// A combination the key recorder cannot use, as it is shown to the user:
// no key code when only modifiers were involved.
struct KeyChord {
  KeyModifiers modifiers;
  std::optional<std::uint16_t> keyCode;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

}  // namespace VelunorAgent
