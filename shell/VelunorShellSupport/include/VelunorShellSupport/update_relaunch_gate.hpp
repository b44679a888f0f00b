#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace VelunorShellSupport {

// Holds an update's install and relaunch back while a dictation runs. Lives
// for the whole process; main thread only, so it takes no lock.
class UpdateRelaunchGate {
 public:
  explicit UpdateRelaunchGate(std::function<bool()> isBusy) : isBusy_(std::move(isBusy)) {}

  bool busy() const { return isBusy_(); }
  bool isHolding() const noexcept { return !held_.empty(); }
  // Runs the action now when not busy, else holds it.
  void whenIdle(std::function<void()> action);
  // Told on every busy change: once not busy, runs every held action once,
  // in the order held.
  void busyChanged();

 private:
  std::function<bool()> isBusy_;
  std::vector<std::function<void()>> held_;
};

}  // namespace VelunorShellSupport
