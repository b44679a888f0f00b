#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Whether reliability diagnostics are on and the privacy page was seen.
// The reliability recorder asks while holding its own lock, so a core
// thread is answered from the values of the last refresh and never waits
// for the main thread; on the main thread the values are read afresh.
class DesktopReliabilityInputs final : public VelunorCore::ReliabilityInputs {
 public:
  // On the main thread: the values are read at once.
  DesktopReliabilityInputs(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                           VelunorPlatform::MainQueue& queue);

  bool enabled() override;
  bool privacySeen() override;

  // Re-reads both values; main thread only.
  void refresh();

 private:
  std::shared_ptr<VelunorAgent::LocalPreferences> preferences_;
  VelunorPlatform::MainQueue* queue_;
  std::mutex lock_;
  bool enabled_ = false;
  bool privacySeen_ = false;
};

// The core asks the shell to withdraw the diagnostics it offered.
class DesktopReliabilityDetail final : public VelunorCore::ReliabilityDetail {
 public:
  DesktopReliabilityDetail(std::function<void()> body, VelunorPlatform::MainQueue& queue)
      : body_(std::move(body)), queue_(&queue) {}

  void revoke() override;

 private:
  std::function<void()> body_;
  VelunorPlatform::MainQueue* queue_;
};

// The settings screen turned reliability diagnostics on or off.
class DesktopReliabilitySwitch final : public VelunorCore::ReliabilitySwitch {
 public:
  DesktopReliabilitySwitch(std::function<void(bool)> switched, VelunorPlatform::MainQueue& queue)
      : switched_(std::move(switched)), queue_(&queue) {}

  void changed(bool on) override;

 private:
  std::function<void(bool)> switched_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
