#include "VelunorAgent/Workspace/system_settings_opener.hpp"

#include <string_view>

namespace VelunorAgent {

namespace {

constexpr std::string_view settingsScheme = "x-apple.systempreferences";
constexpr std::string_view securityPane = "com.apple.preference.security";

// The pane's link: the settings scheme, a colon, the pane and, for the
// privacy panes, the anchor after a question mark. Every part is a fixed
// text, so the link always parses.
std::string link(SystemSettingsPane pane) {
  std::string text(settingsScheme);
  text += ':';
  switch (pane) {
    case SystemSettingsPane::microphone:
      text.append(securityPane).append("?Privacy_Microphone");
      break;
    case SystemSettingsPane::accessibility:
      text.append(securityPane).append("?Privacy_Accessibility");
      break;
    case SystemSettingsPane::keyboard:
      text.append("com.apple.Keyboard-Settings.extension");
      break;
  }
  return text;
}

}  // namespace

bool WorkspaceSettingsOpener::open(SystemSettingsPane pane) { return workspace_->openURL(link(pane)); }

}  // namespace VelunorAgent
