#pragma once

#include <cstdint>
#include <string>

namespace velunor::features::ports {

// Where the shell can be asked to go, in declaration order.
enum class ShellDestination : std::uint8_t {
  setup,
  update,
  problemReport,
  closeProblemReport,
  signOut,
  reauthenticate,
  enrollment,
  deletionPending,
  microphoneSettings,
  settingsPrivacy,
  settingsApps,
  accountPane,
  keyboardSettings,
  dictionary,
  templates,
};

// Port (implemented by the shell): opens windows and panes.
class Navigator {
 public:
  virtual ~Navigator() = default;
  virtual std::string debug_form() const = 0;

  virtual void open(ShellDestination destination) = 0;
};

}  // namespace velunor::features::ports
