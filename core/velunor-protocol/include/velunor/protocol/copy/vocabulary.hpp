#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// The words the product's texts name this computer's own things in: the
// computer itself, its system, its settings app and the panels that hold a
// setting, the place the application's item lives, and its keys' labels.
// One vocabulary is chosen once at start, from the desktop the shell runs on;
// a text that names one of these things carries a placeholder for it, so the
// same text reads right on each desktop.
//
// Placeholders, each in braces: computer, system, System (at a sentence's
// start), settings, microphone panel, accessibility panel, typing
// permissions, item place, command, option, control, shift, fn, return,
// delete, function key hint.
// "{computer}" is a noun ("this {computer}", "{computer}s").
namespace velunor::protocol::copy {

// The desktops with words of their own. Case numbers cross the boundary
// counted from 1 in this order. `mac` is the simulated desktop's and the
// default; `xdgDesktop` is a Linux desktop whose settings app Velunor cannot
// open. The next two are GNOME's and such a desktop's on a Wayland session
// that lets no application hear a key held in another one's window;
// `kdeGlobalShortcuts` is KDE Plasma's on Wayland, where a talk key is one
// of the desktop's global shortcuts; the last two are GNOME's and such a
// desktop's on Wayland where the talk key is one of the desktop portal's
// global shortcuts.
enum class Vocabulary : std::uint8_t {
  mac,
  gnome,
  kde,
  xdgDesktop,
  gnomeWithoutGlobalKeys,
  xdgDesktopWithoutGlobalKeys,
  kdeGlobalShortcuts,
  gnomeGlobalShortcuts,
  xdgDesktopGlobalShortcuts
};

struct Words {
  std::string_view computer;
  std::string_view system;
  std::string_view system_at_start;
  // The settings app; every action that opens it is offered only when
  // `opens_settings`.
  std::string_view settings;
  bool opens_settings = false;
  std::string_view microphone_panel;
  std::string_view accessibility_panel;
  // What must be allowed before Velunor can type into another app, as the
  // end of "until ...": accessibility, and where the paste keystroke goes
  // through the desktop portal, its remote control too.
  std::string_view typing_permissions = "Accessibility is on";
  std::string_view item_place;
  std::string_view command;
  std::string_view option;
  std::string_view control;
  std::string_view shift;
  // Empty where the system never hears the key.
  std::string_view fn;
  std::string_view return_key;
  std::string_view delete_key;
  std::string_view function_key_hint;
  // Whether the install updates itself, so that a menu may offer to check
  // for updates: not on Linux, whose packages the system updates.
  bool updates_itself = false;
  // Why no talk key can be heard here and what the person can do about it;
  // empty where the desktop lets Velunor hear one.
  std::string_view no_global_keys{};
  // What the person can do about it, short enough for the status item's
  // line; empty with `no_global_keys`.
  std::string_view no_global_keys_remedy{};
  // Whether a modifier key pressed alone can be a talk key: not where the
  // talk key is one of the desktop's shortcuts, which need another key.
  bool lone_modifiers_heard = true;
  // Whether a key the person presses can be recorded as a talk key of their
  // own: not on a Wayland session, where Velunor hears at most the desktop's
  // shortcuts it registered.
  bool records_keys = true;
  // Why no key is recorded here and what the person can do instead, where a
  // talk key is still heard (`no_global_keys` says it where none is).
  std::string_view no_recorded_keys{};
  // Whether the microphone is reached through a sound server that may not
  // be running (PulseAudio or PipeWire), rather than kept from apps by
  // whoever manages the computer: where it is, a microphone that can't be
  // had says the server is missing and offers to try again.
  bool records_through_sound_server = false;
};

const Words& words(Vocabulary vocabulary) noexcept;
// The vocabulary in use, and its words.
Vocabulary vocabulary() noexcept;
const Words& words() noexcept;
// Chosen once, before the core's screens are made; tests switch it back.
void use_vocabulary(Vocabulary vocabulary) noexcept;

// What the desktop offers that may change while Velunor runs, told by the
// shell at start and at each change, so that no text points at what is not
// there: whether the desktop shows the application's item (a tray on
// Linux), and whether it lends Velunor the clipboard and a paste keystroke.
// Both are taken to be offered until told otherwise; tests switch them back.
bool item_shown() noexcept;
void use_item_shown(bool shown) noexcept;
bool pastes() noexcept;
void use_pastes(bool pastes) noexcept;
// Whether Velunor runs among a Wayland session's X11 programs (XWayland),
// where the talk key is heard, and the paste keystroke typed, only while an
// X11 program's window is in front: told once by the shell at start, so
// that no text promises any app. Off until told; tests switch it back.
bool x11_programs_only() noexcept;
void use_x11_programs_only(bool only) noexcept;

// The text with each placeholder filled from these words; a brace that opens
// no known placeholder stays as it is.
std::string worded(std::string_view text, const Words& words);
// The same in the vocabulary in use.
std::string worded(std::string_view text);

constexpr const char* name(Vocabulary vocabulary) noexcept {
  switch (vocabulary) {
    case Vocabulary::mac:
      return "mac";
    case Vocabulary::gnome:
      return "gnome";
    case Vocabulary::kde:
      return "kde";
    case Vocabulary::xdgDesktop:
      return "xdgDesktop";
    case Vocabulary::gnomeWithoutGlobalKeys:
      return "gnomeWithoutGlobalKeys";
    case Vocabulary::xdgDesktopWithoutGlobalKeys:
      return "xdgDesktopWithoutGlobalKeys";
    case Vocabulary::kdeGlobalShortcuts:
      return "kdeGlobalShortcuts";
    case Vocabulary::gnomeGlobalShortcuts:
      return "gnomeGlobalShortcuts";
    case Vocabulary::xdgDesktopGlobalShortcuts:
      return "xdgDesktopGlobalShortcuts";
  }
  return "mac";
}

inline std::ostream& operator<<(std::ostream& out, Vocabulary vocabulary) { return out << name(vocabulary); }

}  // namespace velunor::protocol::copy
