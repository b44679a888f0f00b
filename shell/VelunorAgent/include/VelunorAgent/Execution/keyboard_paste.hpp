#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "VelunorAgent/Execution/accessibility_writer.hpp"
#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Execution/paste_vocabulary.hpp"
#include "VelunorAgent/Execution/revalidation.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"

namespace VelunorAgent {

// The synthesised paste keystroke. Main thread.
class KeyboardPaste {
 public:
  virtual ~KeyboardPaste() = default;
  virtual KeyboardPasteAvailability availability() = 0;
  // Whether the keystroke is unavailable because the desktop refused it to
  // Velunor: a permission the person can give, where the field itself would
  // take the paste.
  virtual bool refused() { return false; }
  // The anchor and permit are only held, as proof that the gate passed.
  virtual std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                        MutationPermit permit) = 0;
};

// Any modifier held would turn the synthesised paste keystroke into another
// shortcut: command, option, control, shift and fn all count; Caps Lock is
// no modifier here.
constexpr bool blocksPaste(KeyModifiers held) noexcept { return !held.isEmpty(); }

// The key that types "v" with Command held on the layout, when exactly one
// key does.
std::optional<std::uint16_t> pasteKeyCode(const VelunorPlatform::KeyboardLayout& layout);

// Sends Command-V to the target's process from a private event source.
class SystemKeyboardPaste final : public KeyboardPaste {
 public:
  explicit SystemKeyboardPaste(VelunorPlatform::KeyboardEvents& events) noexcept : events_(&events) {}
  KeyboardPasteAvailability availability() override;
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                MutationPermit permit) override;

 private:
  std::optional<std::uint16_t> currentKeyCode();
  bool modifiersHeld();
  VelunorPlatform::KeyboardEvents* events_;
};

}  // namespace VelunorAgent
