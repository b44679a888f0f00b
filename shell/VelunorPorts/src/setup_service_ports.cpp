#include "VelunorPorts/setup_service_ports.hpp"

#include "VelunorAgent/System/this_computer_description.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

bool DesktopTrustPrompt::request() {
  return onMain(*queue_, [&] { return permission_->requestTrust() == VelunorAgent::AccessibilityTrust::trusted; });
}

void DesktopTrustPrompt::observeActivations(const std::shared_ptr<VelunorCore::AppActivations>& listener) {
  queue_->post([activations = activations_, queue = queue_, listener] {
    assertMain(*queue);
    activations->start([listener] { listener->activated(); });
  });
}

void DesktopTrustPrompt::stopActivations() {
  queue_->post([activations = activations_, queue = queue_] {
    assertMain(*queue);
    activations->stop();
  });
}

void DesktopSetupSignals::signal(const VelunorCore::SetupSignal& signal) {
  queue_->post([signals = weak_from_this(), signal] {
    const auto self = signals.lock();
    if (!self) return;
    assertMain(*self->queue_);
    if (self->handle) (*self->handle)(signal);
  });
}

std::optional<std::string> DesktopThisDeviceFacts::hostName() {
  auto name = host_->hostName();
  if (name.empty()) return std::nullopt;
  return name;
}

VelunorCore::ThisDevice DesktopThisDeviceFacts::describe(const std::string& name) {
  auto description = VelunorAgent::SystemThisComputer::describe(*host_, name);
  return {std::move(description.name), std::move(description.chip), std::move(description.system)};
}

}  // namespace VelunorPorts
