#include "VelunorAgent/Targets/paste_only_targets.hpp"

#include <algorithm>
#include <array>

#include "VelunorAgent/Targets/bundle_identifier.hpp"

namespace VelunorAgent {

namespace {

using VelunorCore::TargetRole;

// The terminals, each with the keystroke it pastes with out of the box.
// The Linux desktop's go by their desktop entry names, those not in
// reverse-DNS form under "linux.", and by their programs' names, which is
// what a terminal started by anything but GLib's launcher (KDE's menu, a
// shortcut, another terminal) is known by. Most take Ctrl+Shift+V for the
// clipboard (Ctrl+V reaches the program in them as a control character);
// xterm and rxvt-unicode bind no key to the clipboard and paste the primary
// selection with Shift+Insert.
struct Terminal {
  std::string_view bundleId;
  PasteKeystroke keystroke;
};
constexpr auto clipboardKeys = PasteKeystroke::controlShiftV;
constexpr auto primaryKeys = PasteKeystroke::shiftInsert;
constexpr std::array<Terminal, 32> terminals{{
    {"com.apple.terminal", clipboardKeys},
    {"com.cmuxterm.app", clipboardKeys},
    {"com.googlecode.iterm2", clipboardKeys},
    {"com.mitchellh.ghostty", clipboardKeys},
    {"dev.warp.warp-stable", clipboardKeys},
    {"net.kovidgoyal.kitty", clipboardKeys},
    {"org.alacritty", clipboardKeys},
    {"com.github.wez.wezterm", clipboardKeys},
    {"org.gnome.terminal", clipboardKeys},
    {"org.gnome.console", clipboardKeys},
    {"org.kde.konsole", clipboardKeys},
    {"linux.konsole", clipboardKeys},
    {"linux.gnome-terminal-server", clipboardKeys},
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
}};

const Terminal* terminalOf(std::string_view bundleId) {
  const auto lowered = BundleIdentifier::lowercased(bundleId);
  const auto found = std::ranges::find(terminals, std::string_view(lowered), &Terminal::bundleId);
  return found != terminals.end() ? &*found : nullptr;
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

bool PasteOnlyTargets::isTerminal(std::string_view bundleId) { return terminalOf(bundleId) != nullptr; }

PasteKeystroke PasteOnlyTargets::pasteKeystroke(std::optional<std::string_view> bundleId) {
  const auto* terminal = bundleId ? terminalOf(*bundleId) : nullptr;
  return terminal != nullptr ? terminal->keystroke : PasteKeystroke::controlV;
}

}  // namespace VelunorAgent
