#include "VelunorAgent/Targets/paste_only_targets.hpp"

#include <algorithm>
#include <array>

#include "VelunorAgent/Targets/bundle_identifier.hpp"

namespace VelunorAgent {

namespace {

using VelunorCore::TargetRole;

// The programs whose paste keystroke is known whatever their window shows
// the accessibility bus: the terminals and Emacs, each with the keystroke it
// pastes with out of the box. A terminal whose focused widget has the
// terminal role on the bus needs no row (it takes Ctrl+Shift+V); the rows
// are the programs that differ from that (xterm's primary selection,
// Emacs's yank, GNOME's terminal looking before it pastes), those whose
// window shows nothing on the bus, and the other desktops' terminals.
// The Linux desktop's go by their desktop entry names, those not in
// reverse-DNS form under "linux.", and by their programs' names, which is
// what a terminal started by anything but GLib's launcher (KDE's menu, a
// shortcut, another terminal) is known by. Most take Ctrl+Shift+V for the
// clipboard (Ctrl+V reaches the program in them as a control character);
// xterm and rxvt-unicode bind no key to the clipboard and paste the primary
// selection with Shift+Insert. Emacs's Ctrl+V scrolls a screen down; it
// yanks with Ctrl+Y, the clipboard first. Zed's window shows nothing of its
// text and pastes with Ctrl+V. GNOME's terminal turns its paste off while
// the clipboard offers no text, and on again once it has asked what a new
// copy offers.
struct KnownProgram {
  std::string_view bundleId;
  PasteKeystroke keystroke;
  bool terminal = true;
  bool looksFirst = false;
};
constexpr auto clipboardKeys = PasteKeystroke::controlShiftV;
constexpr auto primaryKeys = PasteKeystroke::shiftInsert;
constexpr std::array<KnownProgram, 38> knownPrograms{{
    {"com.apple.terminal", clipboardKeys},
    {"com.cmuxterm.app", clipboardKeys},
    {"com.googlecode.iterm2", clipboardKeys},
    {"com.mitchellh.ghostty", clipboardKeys},
    {"dev.warp.warp-stable", clipboardKeys},
    {"net.kovidgoyal.kitty", clipboardKeys},
    {"org.alacritty", clipboardKeys},
    {"com.github.wez.wezterm", clipboardKeys},
    {"org.gnome.terminal", clipboardKeys, true, true},
    {"org.gnome.console", clipboardKeys},
    {"org.kde.konsole", clipboardKeys},
    {"linux.konsole", clipboardKeys},
    {"linux.gnome-terminal-server", clipboardKeys, true, true},
    {"linux.kgx", clipboardKeys},
    {"linux.kitty", clipboardKeys},
    {"linux.alacritty", clipboardKeys},
    {"linux.wezterm-gui", clipboardKeys},
    {"linux.ghostty", clipboardKeys},
    {"linux.xfce4-terminal", clipboardKeys},
    {"linux.lxterminal", clipboardKeys},
    {"linux.st", clipboardKeys},
    {"linux.stterm", clipboardKeys},
    {"linux.foot", clipboardKeys},
    {"linux.footclient", clipboardKeys},
    {"org.codeberg.dnkl.foot", clipboardKeys},
    {"org.codeberg.dnkl.footclient", clipboardKeys},
    {"linux.xterm", primaryKeys},
    {"linux.uxterm", primaryKeys},
    {"linux.debian-xterm", primaryKeys},
    {"linux.debian-uxterm", primaryKeys},
    {"linux.rxvt-unicode", primaryKeys},
    {"linux.urxvt", primaryKeys},
    {"linux.emacs", PasteKeystroke::controlY, false},
    {"linux.emacs-gtk", PasteKeystroke::controlY, false},
    {"linux.emacs-lucid", PasteKeystroke::controlY, false},
    {"linux.emacs-pgtk", PasteKeystroke::controlY, false},
    {"org.gnu.emacs", PasteKeystroke::controlY, false},
    {"dev.zed.zed", PasteKeystroke::controlV, false},
}};

const KnownProgram* knownProgram(std::string_view bundleId) {
  const auto lowered = BundleIdentifier::lowercased(bundleId);
  const auto found = std::ranges::find(knownPrograms, std::string_view(lowered), &KnownProgram::bundleId);
  return found != knownPrograms.end() ? &*found : nullptr;
}

}  // namespace

const PasteOnlyTargets& PasteOnlyTargets::builtIn() {
  static const PasteOnlyTargets targets{{
      {"com.apple.Terminal", TargetRole::textArea,
       "The terminal's text area exposes a selection but takes text only by paste."},
  }};
  return targets;
}

bool PasteOnlyTargets::declares(std::string_view bundleId, TargetRole role) const {
  return std::any_of(rows.begin(), rows.end(), [&](const PasteOnlyTarget& row) {
    return BundleIdentifier::same(row.bundleId, bundleId) && row.role == role;
  });
}

bool PasteOnlyTargets::declaresChrome(std::string_view bundleId, const ElementReadings& readings, TargetRole role) {
  const bool textRole = role == TargetRole::textField || role == TargetRole::textArea ||
                        role == TargetRole::searchField || role == TargetRole::comboBox;
  return BundleIdentifier::same(bundleId, "com.google.chrome") && readings.enabled != false &&
         readings.range == SelectedRangeReading::utf16Range &&
         (readings.valueSettable || readings.selectedTextSettable) &&
         (!readings.rangeCount || *readings.rangeCount == 1) && textRole;
}

bool PasteOnlyTargets::isTerminal(std::string_view bundleId, bool terminalWidget) {
  if (terminalWidget) return true;
  const auto* known = knownProgram(bundleId);
  return known != nullptr && known->terminal;
}

std::optional<PasteKeystroke> PasteOnlyTargets::ownPasteKeystroke(std::optional<std::string_view> bundleId,
                                                                  bool terminalWidget) {
  const auto* known = bundleId ? knownProgram(*bundleId) : nullptr;
  if (known != nullptr) return known->keystroke;
  // Every terminal widget on the bus (VTE's, in Tilix, Terminator, the
  // Xfce and LXDE terminals) pastes the clipboard with Ctrl+Shift+V as
  // shipped; a plain Ctrl+V would reach the program in it.
  if (terminalWidget) return clipboardKeys;
  return std::nullopt;
}

bool PasteOnlyTargets::takesPasteKeystroke(std::optional<std::string_view> bundleId, TargetRole role,
                                           bool terminalWidget, bool drawnDocument) {
  if (ownPasteKeystroke(bundleId, terminalWidget) || drawnDocument) return true;
  return role == TargetRole::textField || role == TargetRole::textArea || role == TargetRole::searchField ||
         role == TargetRole::comboBox || role == TargetRole::webContent;
}

bool PasteOnlyTargets::looksBeforePaste(std::string_view bundleId) {
  const auto* known = knownProgram(bundleId);
  return known != nullptr && known->looksFirst;
}

PasteKeystroke PasteOnlyTargets::pasteKeystroke(std::optional<std::string_view> bundleId, bool terminalWidget) {
  return ownPasteKeystroke(bundleId, terminalWidget).value_or(PasteKeystroke::controlV);
}

}  // namespace VelunorAgent
