#include "VelunorAgent/Linux/x11/Shortcuts/x11_grab_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "x11/Keys/x11_keymap.hpp"
#include "VelunorAgent/Shortcuts/hot_key_bits.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"

namespace VelunorAgent::Linux {

namespace {

struct Gesture {
  std::uint16_t keyCode;
  KeyModifiers modifiers;
  friend bool operator==(const Gesture&, const Gesture&) = default;
};

// Every gesture with a key press that a hold key or its replace-selection
// shortcut is made of; the modifier keys pressed alone cannot be grabbed
// away from anyone.
std::vector<Gesture> gestures() {
  std::vector<Gesture> all;
  const auto add = [&](Gesture gesture) {
    if (std::ranges::find(all, gesture) == all.end()) all.push_back(gesture);
  };
  for (const auto key : HoldToTalkKey::allCases()) {
    if (key.keyPresses() == 0) continue;
    const auto held = key.spaceModifier().value_or(KeyModifiers{});
    add({key.keyCode(), held});
    add({key.keyCode(), held | ReplaceSelectionShortcut{key}.lead()});
  }
  return all;
}

// The refused requests of one reading, by serial. Xlib has one error
// handler per process: it is ours only while a reading runs on the main
// thread.
struct Refusals {
  Display* display = nullptr;
  std::vector<unsigned long> serials;
};
Refusals* reading = nullptr;

int recordRefusal(Display* display, XErrorEvent* error) {
  if (reading != nullptr && reading->display == display && error->error_code == BadAccess) {
    reading->serials.push_back(error->serial);
  }
  return 0;
}

// Whether the layout makes the key a level shift (AltGr, which types @, €
// or { on most European layouts, a fifth-level shift or a group switch):
// its first keysym in the first group, as XKB maps it.
bool typesCharacters(XkbDescPtr layout, KeyCode code) {
  if (layout == nullptr || code < layout->min_key_code || code > layout->max_key_code) return false;
  if (XkbKeyNumGroups(layout, code) == 0) return false;
  const KeySym first = XkbKeySymEntry(layout, code, 0, 0);
  return first == XK_ISO_Level3_Shift || first == XK_ISO_Level5_Shift || first == XK_Mode_switch;
}

}  // namespace

struct X11GrabShortcuts::State {
  std::string name;
  DisplayConnection display;
  std::optional<X11Keymap> keymap;
};

X11GrabShortcuts::X11GrabShortcuts(std::string display) : state_(std::make_unique<State>()) {
  state_->name = std::move(display);
}

X11GrabShortcuts::~X11GrabShortcuts() = default;

SystemShortcutReadings X11GrabShortcuts::readings() {
  if (!state_->display) {
    state_->display = openDisplay(state_->name);
    if (!state_->display) return {};
  }
  auto* display = state_->display.get();
  // The mapping may have changed since the last reading.
  state_->keymap.emplace(display);
  const auto& keymap = *state_->keymap;
  SystemShortcutReadings readings;
  if (keymap.xKeyCodeOf(HoldToTalkKey(HoldToTalkKey::fn).keyCode()) != 0) readings.fnUsage = 0;
  // Each modifier key is read at its place on the keyboard, the key a person
  // presses (the X server numbers keys as the kernel does, plus 8): a
  // layout also maps the level shifts to keys no keyboard has.
  constexpr std::pair<HoldToTalkKey::Case, KeyCode> placed[] = {
      {HoldToTalkKey::leftControl, 37},  {HoldToTalkKey::leftShift, 50},     {HoldToTalkKey::rightShift, 62},
      {HoldToTalkKey::leftOption, 64},   {HoldToTalkKey::rightControl, 105}, {HoldToTalkKey::rightOption, 108},
      {HoldToTalkKey::leftCommand, 133}, {HoldToTalkKey::rightCommand, 134},
  };
  // The server's map as it is now: the connection's own copy follows the
  // layout only through events this connection never reads.
  XkbDescPtr layout = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  for (const auto& [key, code] : placed)
    if (typesCharacters(layout, code)) readings.typingKeys.emplace_back(key);
  if (layout != nullptr) XkbFreeKeyboard(layout, 0, True);

  // The X modifier bit of each modifier as the mapping sets it.
  const auto maskOf = [&](KeyModifiers modifiers) -> std::optional<unsigned int> {
    unsigned int mask = 0;
    for (const auto modifier :
         {KeyModifiers::command, KeyModifiers::option, KeyModifiers::control, KeyModifiers::shift}) {
      if (!modifiers.contains(modifier)) continue;
      const auto keysym = PcKeyboard::keysymOf(modifier);
      const unsigned int bit = keysym ? XkbKeysymToModifiers(display, *keysym) : 0;
      if (bit == 0) return std::nullopt;
      mask |= bit;
    }
    return mask;
  };

  struct Attempt {
    Gesture gesture;
    unsigned long serial;
    KeyCode code;
    unsigned int mask;
  };
  std::vector<Attempt> attempts;
  Refusals refusals{display, {}};
  reading = &refusals;
  const auto previous = XSetErrorHandler(recordRefusal);
  const Window root = DefaultRootWindow(display);
  for (const auto& gesture : gestures()) {
    const auto code = keymap.xKeyCodeOf(gesture.keyCode);
    const auto mask = maskOf(gesture.modifiers);
    if (code == 0 || !mask) continue;
    attempts.push_back({gesture, NextRequest(display), code, *mask});
    XGrabKey(display, code, *mask, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  for (const auto& attempt : attempts) XUngrabKey(display, attempt.code, attempt.mask, root);
  XSync(display, False);
  XSetErrorHandler(previous);
  reading = nullptr;

  for (const auto& attempt : attempts) {
    if (std::ranges::find(refusals.serials, attempt.serial) == refusals.serials.end()) continue;
    readings.hotKeys.push_back({attempt.gesture.keyCode, hotKeyBits(attempt.gesture.modifiers), true});
  }
  return readings;
}

}  // namespace VelunorAgent::Linux
