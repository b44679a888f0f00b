#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelunorApp::LinuxRun {

// One row of a tray menu as the tray shows it: its label (its mnemonic
// marks taken out) and its submenu's rows.
struct StatusMenuRow {
  std::string label;
  std::vector<StatusMenuRow> children;

  // The child row with this label; null when there is none.
  const StatusMenuRow* labelled(std::string_view wanted) const;
};

// The menu of a process's status item, opened as a tray opens it: over the
// session bus, on a connection of its own, each call answered in a few
// seconds or not at all.
class StatusMenu {
 public:
  static std::expected<std::unique_ptr<StatusMenu>, std::string> connect(const std::string& busAddress);
  ~StatusMenu();
  StatusMenu(const StatusMenu&) = delete;
  StatusMenu& operator=(const StatusMenu&) = delete;

  // The menu of the first status item `owner` shows; none while it shows
  // none or does not answer.
  std::optional<StatusMenuRow> open(pid_t owner);

 private:
  struct State;
  explicit StatusMenu(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorApp::LinuxRun
