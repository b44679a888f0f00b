#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "VelunorAgent/Execution/accessibility_writer.hpp"
#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Execution/paste_vocabulary.hpp"
#include "VelunorAgent/Execution/revalidation.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"

namespace VelunorAgent {

// The synthesised paste keystroke. Main thread.
class KeyboardPaste {
 public:
  virtual ~KeyboardPaste() = default;
  virtual KeyboardPasteAvailability availability() = 0;
  // The anchor and permit are only held, as proof that the gate passed.
  virtual std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                        MutationPermit permit) = 0;
};

// Any of these held would turn the synthesised Command-V into another
// shortcut; Caps Lock does not.
inline constexpr VelunorPlatform::EventFlags pasteBlockingModifiers = 0x9e0000;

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
  VelunorPlatform::KeyboardEvents* events_;
};

}  // namespace VelunorAgent
