#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Record/paste_vocabulary.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"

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
  // Whether it is unavailable because what lends it to Velunor has gone
  // from the desktop (its portal ended): the desktop's remote control is
  // missing, not the field's paste.
  virtual bool unreachable() { return false; }
  // The anchor and permit are only held, as proof that the gate passed.
  virtual std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                        MutationPermit permit) = 0;
};

// Any modifier held would turn the synthesised paste keystroke into another
// shortcut: command, option, control, shift and fn all count; Caps Lock is
// no modifier here.
constexpr bool blocksPaste(KeyModifiers held) noexcept { return !held.isEmpty(); }

// What a desktop's keystroke answers once it can reach the keyboard: held
// modifiers first, then whether the layout has the keystroke's keys. A
// send is refused unless this answers available.
constexpr KeyboardPasteAvailability pasteAvailability(KeyModifiers held, bool layoutHasKeys) noexcept {
  if (blocksPaste(held)) return KeyboardPasteAvailability::modifiersHeld;
  return layoutHasKeys ? KeyboardPasteAvailability::available : KeyboardPasteAvailability::layoutUnavailable;
}

}  // namespace VelunorAgent
