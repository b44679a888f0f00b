#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"

namespace VelunorPlatform::Views::Testing {

// A window on a main queue that the test thread drives to idle, timed by a
// manual host clock.
class ViewsFixture {
 protected:
  ViewsFixture() { queue_.poll(); }

  Probe& open(std::function<Node()> body, Environment environment = {}) {
    window_ = std::make_unique<ViewWindow>(queue_, clock_, "window", std::move(body), std::move(environment));
    probe_ = std::make_unique<Probe>(queue_, *window_);
    probe_->settle();
    return *probe_;
  }

  MainQueue queue_{1};
  Simulated::ManualHostClock clock_;
  std::unique_ptr<ViewWindow> window_;
  std::unique_ptr<Probe> probe_;
};

}  // namespace VelunorPlatform::Views::Testing
