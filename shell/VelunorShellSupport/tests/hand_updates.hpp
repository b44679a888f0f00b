#pragma once

#include <utility>
#include <vector>

#include "VelunorShellSupport/app_updating.hpp"

namespace VelunorShellSupport::testing {

// An update service the test moves by hand: it starts idle, tells each
// observer of every move and counts the commands it was given.
struct HandUpdates final : AppUpdating {
  UpdateState state() const override { return current; }
  void observe(UpdateObserver observer) override { observers.push_back(std::move(observer)); }
  bool automaticallyInstalls() const override { return automatic; }
  void setAutomaticallyInstalls(bool on) override { automatic = on; }
  void checkNow() override { ++checks; }
  void installNow() override { ++installs; }
  void move(UpdateState state) {
    current = std::move(state);
    for (const auto& observer : observers) observer(current);
  }
  UpdateState current{UpdateState::idle{}};
  std::vector<UpdateObserver> observers;
  bool automatic = false;
  int checks = 0;
  int installs = 0;
};

}  // namespace VelunorShellSupport::testing
