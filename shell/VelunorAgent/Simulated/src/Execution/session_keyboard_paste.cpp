#include "VelunorAgent/Simulated/Execution/session_keyboard_paste.hpp"

#include <cstdint>
#include <optional>

#include "VelunorAgent/Simulated/Keys/session_keys.hpp"

namespace VelunorAgent::Simulated {

namespace {

// The key that types "v" on the layout, when exactly one does: with two it
// is unclear which one the target reads as paste.
std::optional<std::uint16_t> pasteKey(const VelunorPlatform::Simulated::WorldKeyboard& keyboard) {
  const auto keys = keyboard.keysTyping(u'v');
  if (keys.size() != 1) return std::nullopt;
  return keys.front();
}

}  // namespace

KeyboardPasteAvailability SessionKeyboardPaste::availability() {
  return pasteAvailability(modifiersOf(keyboard_->held()), pasteKey(*keyboard_).has_value());
}

std::expected<void, ElementWriteFailure> SessionKeyboardPaste::send(std::int32_t to, const VerifiedAnchor&,
                                                                    MutationPermit) {
  const auto key = pasteKey(*keyboard_);
  if (pasteAvailability(modifiersOf(keyboard_->held()), key.has_value()) != KeyboardPasteAvailability::available)
    return std::unexpected(ElementWriteFailure::notImplemented);
  keyboard_->send(to, *key, true, VelunorPlatform::ModifierFlag::command);
  keyboard_->send(to, *key, false, VelunorPlatform::ModifierFlag::command);
  return {};
}

}  // namespace VelunorAgent::Simulated
