#include "VelunorAgent/Targets/paste_only_targets.hpp"

#include <algorithm>
#include <array>

#include "VelunorAgent/Targets/bundle_identifier.hpp"

namespace VelunorAgent {

namespace {

using VelunorCore::TargetRole;

// The Linux desktop's terminals go by their desktop entry names, those not
// in reverse-DNS form under "linux.".
constexpr std::array<std::string_view, 18> terminals{
    "com.apple.terminal",    "com.cmuxterm.app",     "com.googlecode.iterm2", "com.mitchellh.ghostty",
    "dev.warp.warp-stable",  "net.kovidgoyal.kitty", "org.alacritty",         "com.github.wez.wezterm",
    "org.gnome.terminal",    "org.gnome.console",    "org.kde.konsole",       "linux.xfce4-terminal",
    "linux.lxterminal",      "linux.xterm",          "linux.debian-xterm",    "linux.debian-uxterm",
    "linux.st",              "linux.stterm",
};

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

bool PasteOnlyTargets::isTerminal(std::string_view bundleId) {
  const auto lowered = BundleIdentifier::lowercased(bundleId);
  return std::find(terminals.begin(), terminals.end(), lowered) != terminals.end();
}

}  // namespace VelunorAgent
