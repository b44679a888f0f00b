#pragma once

#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorPlatform/Simulated/world_keyboard.hpp"

namespace VelunorAgent::Simulated {

// The paste keystroke of the simulated desktop: Command with the one key of
// the layout that types "v", sent to the target's process as this
// process's own keys.
class SessionKeyboardPaste final : public KeyboardPaste {
 public:
  explicit SessionKeyboardPaste(VelunorPlatform::Simulated::WorldKeyboard& keyboard) noexcept : keyboard_(&keyboard) {}
  KeyboardPasteAvailability availability() override;
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                MutationPermit permit) override;

 private:
  VelunorPlatform::Simulated::WorldKeyboard* keyboard_;
};

}  // namespace VelunorAgent::Simulated
