#include "VelunorPresentation/settings_command.hpp"

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Events/modifier_flags.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

Views::Node SettingsCommand::body() const {
  Views::KeyboardShortcut shortcut;
  shortcut.kind = Views::KeyboardShortcut::Kind::key;
  shortcut.key = ",";
  shortcut.modifiers = VelunorPlatform::ModifierFlag::command;
  return Views::button(VelunorCore::windowTitles().settingsCommand,
                       [main = main, action = action] {
                         if (!action) return;
                         // Menu commands may be chosen from any thread the
                         // platform delivers them on; the windows are the
                         // main thread's.
                         if (main != nullptr) {
                           main->dispatchSync(action);
                         } else {
                           action();
                         }
                       })
      .keyboardShortcut(shortcut);
}

}  // namespace VelunorPresentation
