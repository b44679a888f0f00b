#include "VelunorAgent/Execution/keyboard_paste.hpp"

namespace VelunorAgent {

namespace {

using VelunorPlatform::EventFlag::command;

// Layout data this short cannot hold a key translation table.
constexpr std::size_t shortestLayoutData = 40;
constexpr std::uint16_t keyCodes = 128;

}  // namespace

std::optional<std::uint16_t> pasteKeyCode(const VelunorPlatform::KeyboardLayout& layout) {
  if (layout.dataLength() < shortestLayoutData) return std::nullopt;
  // The translation takes the modifiers as the flags shifted right by 16.
  constexpr auto commandHeld = static_cast<std::uint32_t>(command >> 16);
  std::optional<std::uint16_t> found;
  for (std::uint16_t code = 0; code < keyCodes; ++code) {
    const auto typed = layout.translate(code, commandHeld, layout.keyboardType());
    if (!typed) return std::nullopt;
    if (typed->size() != 1 || (typed->front() | 0x20) != u'v') continue;
    // Two keys typing "v" leave it unclear which one the target reads as paste.
    if (found) return std::nullopt;
    found = code;
  }
  return found;
}

std::optional<std::uint16_t> SystemKeyboardPaste::currentKeyCode() {
  const auto layout = events_->currentLayout();
  return layout ? pasteKeyCode(*layout) : std::nullopt;
}

bool SystemKeyboardPaste::modifiersHeld() {
  return blocksPaste(KeyModifiers::fromEventFlags(events_->combinedSessionFlags()));
}

KeyboardPasteAvailability SystemKeyboardPaste::availability() {
  if (modifiersHeld()) return KeyboardPasteAvailability::modifiersHeld;
  return currentKeyCode() ? KeyboardPasteAvailability::available : KeyboardPasteAvailability::layoutUnavailable;
}

std::expected<void, ElementWriteFailure> SystemKeyboardPaste::send(std::int32_t to, const VerifiedAnchor&,
                                                                   MutationPermit) {
  if (modifiersHeld()) return std::unexpected(ElementWriteFailure::notImplemented);
  const auto code = currentKeyCode();
  if (!code) return std::unexpected(ElementWriteFailure::notImplemented);
  const auto source = events_->createPrivateSource();
  if (!source) return std::unexpected(ElementWriteFailure::notImplemented);
  auto down = source->keyboardEvent(*code, true);
  auto up = source->keyboardEvent(*code, false);
  down.flags = command;
  up.flags = command;
  source->postToProcess(to, down);
  source->postToProcess(to, up);
  return {};
}

}  // namespace VelunorAgent
