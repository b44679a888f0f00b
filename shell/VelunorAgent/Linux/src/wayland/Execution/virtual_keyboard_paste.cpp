#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"

#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/virtual_keyboard.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"

namespace VelunorAgent::Linux {

namespace {

// Linux input event codes of the keys sent (evdev, as the keymap's key
// codes less 8).
constexpr std::uint32_t evdevLeftControl = 29;
constexpr std::uint32_t evdevLeftShift = 42;
constexpr std::uint32_t evdevV = 47;
constexpr std::uint32_t evdevInsert = 110;
constexpr std::uint32_t evdevY = 21;

}  // namespace

struct VirtualKeyboardPaste::State {
  std::shared_ptr<VelunorPlatform::Linux::WaylandConnection> compositor;
  ApplicationOf applicationOf;
  std::unique_ptr<VelunorPlatform::Linux::VirtualKeyboard> keyboard;

  bool connect() {
    if (keyboard && !keyboard->failed()) return true;
    keyboard.reset();
    if (!compositor) return false;
    if (compositor->failed()) compositor = VelunorPlatform::Linux::WaylandConnection::connect(compositor->socket());
    keyboard = VelunorPlatform::Linux::VirtualKeyboard::connect(compositor, connectLimit);
    return keyboard != nullptr;
  }
};

VirtualKeyboardPaste::VirtualKeyboardPaste(std::shared_ptr<VelunorPlatform::Linux::WaylandConnection> compositor,
                                           ApplicationOf applicationOf)
    : state_(std::make_unique<State>()) {
  state_->compositor = std::move(compositor);
  state_->applicationOf = std::move(applicationOf);
}

VirtualKeyboardPaste::~VirtualKeyboardPaste() = default;

KeyboardPasteAvailability VirtualKeyboardPaste::availability() {
  return state_->connect() ? KeyboardPasteAvailability::available : KeyboardPasteAvailability::unavailable;
}

std::expected<void, ElementWriteFailure> VirtualKeyboardPaste::send(std::int32_t to, const VerifiedAnchor&,
                                                                    MutationPermit) {
  auto& state = *state_;
  if (!state.connect()) return std::unexpected(ElementWriteFailure::notImplemented);
  const auto application = state.applicationOf ? state.applicationOf(to) : PasteProgram{};
  const auto keystroke = PasteOnlyTargets::pasteKeystroke(application.bundleId, application.terminalWidget);
  const bool control = keystroke != PasteKeystroke::shiftInsert;
  const bool shift = keystroke == PasteKeystroke::controlShiftV || keystroke == PasteKeystroke::shiftInsert;
  const auto key = keystroke == PasteKeystroke::shiftInsert ? evdevInsert
                   : keystroke == PasteKeystroke::controlY  ? evdevY
                                                            : evdevV;

  auto& keyboard = *state.keyboard;
  keyboard.key(evdevLeftShift, true);
  keyboard.modifiers(keyboard.shift());
  keyboard.key(evdevLeftShift, false);
  keyboard.modifiers(0);
  if (!keyboard.roundtrip(answerLimit)) return std::unexpected(ElementWriteFailure::notImplemented);

  std::uint32_t held = 0;
  if (control) {
    keyboard.key(evdevLeftControl, true);
    held |= keyboard.control();
    keyboard.modifiers(held);
  }
  if (shift) {
    keyboard.key(evdevLeftShift, true);
    held |= keyboard.shift();
    keyboard.modifiers(held);
  }
  keyboard.key(key, true);
  keyboard.key(key, false);
  if (shift) {
    keyboard.key(evdevLeftShift, false);
    held &= ~keyboard.shift();
    keyboard.modifiers(held);
  }
  if (control) keyboard.key(evdevLeftControl, false);
  keyboard.modifiers(0);
  if (!keyboard.roundtrip(answerLimit)) return std::unexpected(ElementWriteFailure::notImplemented);
  return {};
}

}  // namespace VelunorAgent::Linux
