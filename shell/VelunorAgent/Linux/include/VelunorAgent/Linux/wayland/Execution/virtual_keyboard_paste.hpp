#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Linux/common/Execution/application_of.hpp"

namespace VelunorPlatform::Linux {
class WaylandConnection;
}  // namespace VelunorPlatform::Linux

namespace VelunorAgent::Linux {

// The paste keystroke of a Wayland session whose compositor offers
// virtual keyboards (wlroots' protocol): a keyboard of this process's own on
// the seat, with a keymap of its own (a US PC layout, so "v" is always one
// key), types the keystroke the target pastes with (Control-V, or a
// terminal's own: Control-Shift-V, Shift-Insert; the agent's one table of
// terminals decides) into the focused surface.
//
// The compositor hands the focused program a new keyboard's keymap when
// that keyboard first types, and keys sent right after a new keyboard
// appeared were seen lost there; so every keystroke starts with a
// throw-away tap of Shift, which types nothing and makes the switch, and
// goes on once the compositor has answered for it (no wait beyond that was
// needed where it was measured).
//
// The seat's modifiers are each keyboard's own, so keys the user holds on
// another keyboard do not join this one's keystroke, and the user's held
// modifiers cannot be read: availability does not depend on them.
class VirtualKeyboardPaste final : public KeyboardPaste {
 public:
  // The longest wait for the compositor to take the keys.
  static constexpr std::chrono::milliseconds answerLimit{250};
  // The longest wait for the compositor's first answers to the keyboard,
  // made at the first use: a compositor still starting, or drawing in
  // software on a loaded machine, was seen take more than a second.
  static constexpr std::chrono::seconds connectLimit{5};

  // Over the process's connection to the compositor, its keyboard made at
  // the first use; once that connection has failed (the compositor was
  // restarted at the same socket), over a new one of its own.
  VirtualKeyboardPaste(std::shared_ptr<VelunorPlatform::Linux::WaylandConnection> compositor,
                       ApplicationOf applicationOf);
  ~VirtualKeyboardPaste() override;
  VirtualKeyboardPaste(const VirtualKeyboardPaste&) = delete;
  VirtualKeyboardPaste& operator=(const VirtualKeyboardPaste&) = delete;

  // Unavailable when the compositor does not answer or offers no virtual
  // keyboard.
  KeyboardPasteAvailability availability() override;
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                MutationPermit permit) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
