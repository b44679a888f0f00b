#include "VelunorShellSupport/update_relaunch_gate.hpp"

#include <utility>

namespace VelunorShellSupport {

void UpdateRelaunchGate::whenIdle(std::function<void()> action) {
  if (!busy()) {
    action();
    return;
  }
  held_.push_back(std::move(action));
}

void UpdateRelaunchGate::busyChanged() {
  if (held_.empty() || busy()) return;
  // Taken whole first: an action may hold another one, which waits for the
  // next change.
  auto actions = std::exchange(held_, {});
  for (auto& action : actions) action();
}

}  // namespace VelunorShellSupport
