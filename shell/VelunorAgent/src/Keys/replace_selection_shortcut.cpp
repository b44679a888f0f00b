#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"

namespace VelunorAgent {

KeyModifiers ReplaceSelectionShortcut::lead() const noexcept {
  switch (key.value()) {
    case HoldToTalkKey::optionSpace:
    case HoldToTalkKey::rightOption:
    case HoldToTalkKey::controlSpace:
    case HoldToTalkKey::leftOption:
      return KeyModifiers::shift;
    default:
      return KeyModifiers::option;
  }
}

std::vector<std::uint16_t> ReplaceSelectionShortcut::leadCodes() const {
  if (lead() == KeyModifiers::shift) return {56, 60};
  return {58, 61};
}

}  // namespace VelunorAgent
