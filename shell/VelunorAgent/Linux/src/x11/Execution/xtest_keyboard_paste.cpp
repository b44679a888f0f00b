#include "VelunorAgent/Linux/x11/Execution/xtest_keyboard_paste.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "x11/Keys/x11_keymap.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"

namespace VelunorAgent::Linux {

struct XTestKeyboardPaste::State {
  std::string name;
  ApplicationOf applicationOf;
  std::shared_ptr<SyntheticKeys> own;
  DisplayConnection display;
  std::optional<X11Keymap> keymap;

  bool connect() {
    if (display) return true;
    auto opened = openDisplay(name);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!opened || !XTestQueryExtension(opened.get(), &event, &error, &major, &minor)) return false;
    display = std::move(opened);
    return true;
  }

  // The keys of the keystroke, modifiers first; none when the layout has
  // no key for one of them.
  std::optional<std::vector<KeyCode>> keys(PasteKeystroke keystroke) {
    auto* connection = display.get();
    // The mapping may have changed since the last paste.
    keymap.emplace(connection);
    std::vector<KeySym> symbols;
    switch (keystroke) {
      case PasteKeystroke::controlV:
        symbols = {XK_Control_L, XK_v};
        break;
      case PasteKeystroke::controlShiftV:
        symbols = {XK_Control_L, XK_Shift_L, XK_v};
        break;
      case PasteKeystroke::shiftInsert:
        symbols = {XK_Shift_L, XK_Insert};
        break;
      case PasteKeystroke::controlY:
        symbols = {XK_Control_L, XK_y};
        break;
    }
    std::vector<KeyCode> codes;
    for (const auto symbol : symbols) codes.push_back(XKeysymToKeycode(connection, symbol));
    if (std::ranges::find(codes, KeyCode{0}) != codes.end()) return std::nullopt;
    return codes;
  }

  // After keys, which reads the mapping the query goes through.
  KeyModifiers held() const { return keymap->queryHeld(display.get()).modifiers; }
};

XTestKeyboardPaste::XTestKeyboardPaste(std::string display, ApplicationOf applicationOf,
                                       std::shared_ptr<SyntheticKeys> own)
    : state_(std::make_unique<State>()) {
  state_->name = std::move(display);
  state_->applicationOf = std::move(applicationOf);
  state_->own = std::move(own);
}

XTestKeyboardPaste::~XTestKeyboardPaste() = default;

KeyboardPasteAvailability XTestKeyboardPaste::availability() {
  if (!state_->connect()) return KeyboardPasteAvailability::unavailable;
  const bool layoutHasKeys = state_->keys(PasteKeystroke::controlV).has_value();
  return pasteAvailability(state_->held(), layoutHasKeys);
}

std::expected<void, ElementWriteFailure> XTestKeyboardPaste::send(std::int32_t to, const VerifiedAnchor&,
                                                                  MutationPermit) {
  if (!state_->connect()) return std::unexpected(ElementWriteFailure::notImplemented);
  const auto application = state_->applicationOf ? state_->applicationOf(to) : PasteProgram{};
  const auto keys = state_->keys(PasteOnlyTargets::pasteKeystroke(application.bundleId, application.terminalWidget));
  if (pasteAvailability(state_->held(), keys.has_value()) != KeyboardPasteAvailability::available)
    return std::unexpected(ElementWriteFailure::notImplemented);
  auto* display = state_->display.get();
  if (state_->own) {
    std::vector<SyntheticKeys::Key> sent;
    for (const auto code : *keys) sent.push_back({static_cast<std::uint8_t>(code), true});
    for (auto code = keys->rbegin(); code != keys->rend(); ++code)
      sent.push_back({static_cast<std::uint8_t>(*code), false});
    state_->own->expect(sent);
  }
  for (const auto code : *keys) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto code = keys->rbegin(); code != keys->rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
  XSync(display, False);
  return {};
}

}  // namespace VelunorAgent::Linux
