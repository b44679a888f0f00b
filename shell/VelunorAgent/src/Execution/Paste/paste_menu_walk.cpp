#include "VelunorAgent/Execution/Paste/paste_menu_walk.hpp"

namespace VelunorAgent {

bool isPasteCommand(const MenuItemFacts& facts) noexcept {
  return (facts.commandCharacter == "V" || facts.commandCharacter == "v") && facts.commandModifiers == 0;
}

}  // namespace VelunorAgent
