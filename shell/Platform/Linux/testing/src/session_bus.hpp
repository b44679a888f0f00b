#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "VelunorPlatform/Linux/testing/child_process.hpp"

namespace VelunorPlatform::Linux::testing {

// A private connection to a message bus, for the session's readiness
// checks: whether a name has an owner (waiting on the bus's own signal),
// and calls with a deadline.
class SessionBus {
 public:
  static std::expected<SessionBus, std::string> connect(const std::string& address, Deadline deadline);
  SessionBus(SessionBus&&) noexcept;
  SessionBus& operator=(SessionBus&&) noexcept;
  ~SessionBus();

  // Waits until the name has an owner, the daemon exits or the deadline
  // passes.
  WaitResult waitForOwner(const std::string& name, const ChildProcess& daemon, Deadline deadline);
  // org.a11y.Bus.GetAddress on the session bus.
  std::expected<std::string, std::string> accessibilityBusAddress(Deadline deadline);
  // Has the bus start the service (for a bus that activates it) and
  // answers once its name is owned.
  std::expected<void, std::string> startService(const std::string& name, Deadline deadline);
  // Has the bus read its configuration and its service folders again, and
  // answers once it has.
  std::expected<void, std::string> reloadConfiguration(Deadline deadline);
  // Whether the Secret Service's default collection is unlocked.
  std::expected<bool, std::string> defaultCollectionUnlocked(Deadline deadline);
  // A remote desktop session of mutter's own (org.gnome.Mutter.RemoteDesktop)
  // started on this connection, a Shift key tapped in it: its keyboard is
  // one of mutter's seat for as long as the connection lasts.
  std::expected<void, std::string> holdMutterKeyboard(Deadline deadline);
  // Has kwin activate the normal window of the process with that title (any
  // title when empty), as its task switcher does: through a script of its
  // own (written into the folder), which answers on this connection whether
  // it found the window. kwin lets no client ask for another's activation.
  std::expected<bool, std::string> activateKwinWindow(const std::filesystem::path& folder, pid_t pid,
                                                      std::string_view title, Deadline deadline);

 private:
  struct State;
  explicit SessionBus(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux::testing
