#pragma once

#include <cstdint>
#include <vector>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent {

// The replace-selection gesture: the lead modifier held, then the key.
struct ReplaceSelectionShortcut {
  HoldToTalkKey key;

  // Shift for the keys that already use option (and for control+space),
  // option for every other key.
  KeyModifiers lead() const noexcept;
  // The left and right keys of the lead.
  std::vector<std::uint16_t> leadCodes() const;

  friend bool operator==(const ReplaceSelectionShortcut&, const ReplaceSelectionShortcut&) = default;
};

}  // namespace VelunorAgent
