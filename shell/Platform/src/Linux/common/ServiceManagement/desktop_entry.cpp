#include "VelunorPlatform/Linux/common/ServiceManagement/desktop_entry.hpp"

namespace VelunorPlatform::Linux {

std::string desktopEntryName() { return std::string(applicationId) + ".desktop"; }

std::string applicationDesktopEntry(std::string_view exec, DesktopEntryUse use) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Velunor\n"
      "GenericName=Dictation\n"
      "Comment=Hold a key, speak, and your words are typed where the cursor is\n"
      "Exec=";
  text += exec;
  text +=
      "\n"
      "Icon=velunor\n"
      "Terminal=false\n";
  switch (use) {
    case DesktopEntryUse::applications:
      text +=
          "Categories=Utility;Accessibility;\n"
          "Keywords=dictation;speech;voice;talk;type;microphone;\n"
          "X-GNOME-Autostart-enabled=false\n"
          // KDE's compositor names its windows to the programs whose entry
          // asks for its window list: the frontmost application's.
          "X-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n";
      break;
    case DesktopEntryUse::autostart:
      text += "NoDisplay=true\n";
      break;
  }
  return text;
}

}  // namespace VelunorPlatform::Linux
