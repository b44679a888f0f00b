#include "velunor/protocol/copy/vocabulary.hpp"

#include <array>
#include <atomic>
#include <utility>

namespace velunor::protocol::copy {

namespace {

// On a PC keyboard the keys are labelled in words; the system never hears
// the laptop's fn key, so no text offers it. Settings apps are named by what
// their window is called, and a panel by the way a person reaches it there.
constexpr Words kMac{
    .computer = "Mac",
    .system = "macOS",
    .system_at_start = "macOS",
    .settings = "System Settings",
    .opens_settings = true,
    .microphone_panel = "Privacy & Security \u2192 Microphone",
    .accessibility_panel = "Privacy & Security \u2192 Accessibility",
    .item_place = "menu bar",
    .command = "\u2318",
    .option = "\u2325",
    .control = "\u2303",
    .shift = "\u21e7",
    .fn = "fn",
    .return_key = "return",
    .delete_key = "delete",
    .function_key_hint =
        "For F-keys, enable \u201cUse F1, F2, etc. keys as standard function keys\u201d in Keyboard Settings.",
    .updates_itself = true,
};

constexpr Words pc(std::string_view microphone_panel, std::string_view accessibility_panel, std::string_view item_place,
                   bool opens_settings, std::string_view no_global_keys = {},
                   std::string_view no_global_keys_remedy = {}, bool lone_modifiers_heard = true) {
  return Words{
      .computer = "computer",
      .system = "the system",
      .system_at_start = "The system",
      .settings = "Settings",
      .opens_settings = opens_settings,
      .microphone_panel = microphone_panel,
      .accessibility_panel = accessibility_panel,
      .item_place = item_place,
      .command = "Super",
      .option = "Alt",
      .control = "Ctrl",
      .shift = "Shift",
      .fn = "",
      .return_key = "Enter",
      .delete_key = "Backspace",
      .function_key_hint =
          "If the F-keys change the volume or the brightness instead, turn on the keyboard's "
          "function lock.",
      .no_global_keys = no_global_keys,
      .no_global_keys_remedy = no_global_keys_remedy,
      .lone_modifiers_heard = lone_modifiers_heard,
      .records_through_sound_server = true,
  };
}

// A desktop's words on a Wayland session: Velunor hears there at most the
// desktop's shortcuts it registered, never a key pressed to be recorded.
constexpr Words on_wayland(Words words, std::string_view no_recorded_keys = {}) {
  words.records_keys = false;
  words.no_recorded_keys = no_recorded_keys;
  return words;
}

// A desktop whose portal lends Velunor the keyboard for the paste keystroke
// (its remote control), which the person may refuse.
constexpr Words with_portal_keystroke(Words words) {
  words.typing_permissions = "Accessibility is on and remote control allowed";
  return words;
}

constexpr std::array<Words, 9> kWords{
    kMac,
    pc("Privacy \u2192 Microphone", "Accessibility", "top bar", true),
    pc("Audio", "Accessibility", "system tray", true),
    pc("the sound settings", "the accessibility settings", "panel", false),
    on_wayland(
        pc("Privacy \u2192 Microphone", "Accessibility", "top bar", true,
           "GNOME on Wayland doesn't let apps hear a key held while another app is in front, so Velunor can't listen "
           "for a talk key here. To talk with one, sign in to \u201cGNOME on Xorg\u201d (the gear button at the login "
           "screen) or to KDE Plasma, whose shortcuts Velunor uses.",
           "To talk, sign in to \u201cGNOME on Xorg\u201d or KDE Plasma")),
    on_wayland(pc(
        "the sound settings", "the accessibility settings", "panel", false,
        "This Wayland desktop doesn't let apps hear a key held while another app is in front, so Velunor can't listen "
        "for a talk key here. To talk with one, sign in to an X11 session or to KDE Plasma, whose shortcuts Velunor "
        "uses.",
        "To talk, sign in to an X11 session or KDE Plasma")),
    on_wayland(with_portal_keystroke(pc("Audio", "Accessibility", "system tray", true, {}, {}, false)),
               "Velunor can't record a key you press on Wayland. To record any key, sign in to an X11 session."),
    on_wayland(pc("Privacy \u2192 Microphone", "Accessibility", "top bar", true, {}, {}, false),
               "Velunor can't record a key you press on Wayland. To record any key, sign in to \u201cGNOME on "
               "Xorg\u201d (the gear button at the login screen)."),
    on_wayland(pc("the sound settings", "the accessibility settings", "panel", false, {}, {}, false),
               "Velunor can't record a key you press on Wayland. To record any key, sign in to an X11 session."),
};

std::atomic<Vocabulary> in_use{Vocabulary::mac};
std::atomic<bool> shows_item{true};
std::atomic<bool> lends_paste{true};
std::atomic<bool> among_x11_programs{false};

std::string_view word(std::string_view placeholder, const Words& w) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"computer", w.computer},
      {"system", w.system},
      {"System", w.system_at_start},
      {"settings", w.settings},
      {"microphone panel", w.microphone_panel},
      {"accessibility panel", w.accessibility_panel},
      {"typing permissions", w.typing_permissions},
      {"item place", w.item_place},
      {"command", w.command},
      {"option", w.option},
      {"control", w.control},
      {"shift", w.shift},
      {"fn", w.fn},
      {"return", w.return_key},
      {"delete", w.delete_key},
      {"function key hint", w.function_key_hint},
  };
  for (const auto& [name, value] : table)
    if (name == placeholder) return value;
  return {};
}

}  // namespace

const Words& words(Vocabulary vocabulary) noexcept {
  const auto index = static_cast<std::size_t>(vocabulary);
  return index < kWords.size() ? kWords[index] : kWords[0];
}

Vocabulary vocabulary() noexcept { return in_use.load(std::memory_order_relaxed); }

const Words& words() noexcept { return words(vocabulary()); }

void use_vocabulary(Vocabulary vocabulary) noexcept { in_use.store(vocabulary, std::memory_order_relaxed); }

bool item_shown() noexcept { return shows_item.load(std::memory_order_relaxed); }

void use_item_shown(bool shown) noexcept { shows_item.store(shown, std::memory_order_relaxed); }

bool pastes() noexcept { return lends_paste.load(std::memory_order_relaxed); }

void use_pastes(bool pastes) noexcept { lends_paste.store(pastes, std::memory_order_relaxed); }

bool x11_programs_only() noexcept { return among_x11_programs.load(std::memory_order_relaxed); }

void use_x11_programs_only(bool only) noexcept { among_x11_programs.store(only, std::memory_order_relaxed); }

std::string worded(std::string_view text, const Words& words) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const auto close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const auto placeholder = text.substr(open + 1, close - open - 1);
    const auto filled = word(placeholder, words);
    // A known placeholder may be filled with nothing (fn on a PC keyboard).
    const bool known = !filled.empty() || placeholder == "fn";
    if (known) {
      out.append(filled);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

std::string worded(std::string_view text) { return worded(text, words()); }

}  // namespace velunor::protocol::copy
