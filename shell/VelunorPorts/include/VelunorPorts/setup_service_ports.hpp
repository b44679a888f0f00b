#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorPlatform/Host/host.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Asks for accessibility trust with the system's prompt, and tells the
// core's setup screen whenever an application becomes active, so that it
// can look again once the person comes back from System Settings. The
// observation starts and stops later, on the main thread, in call order.
class DesktopTrustPrompt final : public VelunorCore::TrustPrompt {
 public:
  DesktopTrustPrompt(std::shared_ptr<VelunorAgent::AccessibilityPermission> permission,
                     std::shared_ptr<VelunorAgent::ApplicationActivations> activations,
                     VelunorPlatform::MainQueue& queue)
      : permission_(std::move(permission)), activations_(std::move(activations)), queue_(&queue) {}

  bool request() override;
  void observeActivations(const std::shared_ptr<VelunorCore::AppActivations>& listener) override;
  void stopActivations() override;

 private:
  std::shared_ptr<VelunorAgent::AccessibilityPermission> permission_;
  std::shared_ptr<VelunorAgent::ApplicationActivations> activations_;
  VelunorPlatform::MainQueue* queue_;
};

// What the setup screen asks the window layer to do. Each signal runs the
// handle later, on the main thread, in the order sent; a signal sent before
// the handle is installed, or after the adapter is gone, is dropped.
class DesktopSetupSignals final : public VelunorCore::SetupSignals,
                                  public std::enable_shared_from_this<DesktopSetupSignals> {
 public:
  explicit DesktopSetupSignals(VelunorPlatform::MainQueue& queue) : queue_(&queue) {}

  void signal(const VelunorCore::SetupSignal& signal) override;

  // Main thread only.
  std::optional<std::function<void(VelunorCore::SetupSignal)>> handle;

 private:
  VelunorPlatform::MainQueue* queue_;
};

// This machine's name and description for the setup flow, read on the
// calling thread.
class DesktopThisDeviceFacts final : public VelunorCore::ThisDeviceFacts {
 public:
  explicit DesktopThisDeviceFacts(VelunorPlatform::Host& host) : host_(&host) {}

  // None when the host has no name.
  std::optional<std::string> hostName() override;
  VelunorCore::ThisDevice describe(const std::string& name) override;

 private:
  VelunorPlatform::Host* host_;
};

}  // namespace VelunorPorts
