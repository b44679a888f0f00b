#include "VelunorPorts/desktop_disruptions.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

namespace {

VelunorCore::SystemDisruption coreDisruption(VelunorAgent::SystemDisruption disruption) {
  switch (disruption) {
    case VelunorAgent::SystemDisruption::sleep:
      return VelunorCore::SystemDisruption::sleep;
    case VelunorAgent::SystemDisruption::sessionResigned:
      return VelunorCore::SystemDisruption::sessionResigned;
  }
  return VelunorCore::SystemDisruption::sleep;
}

}  // namespace

void DesktopDisruptions::start(const std::shared_ptr<VelunorCore::DisruptionListener>& listener) {
  // The observation holds the service, not the adapter, which the core may
  // release before the main queue gets to it.
  queue_->post([disruptions = disruptions_, listener] {
    disruptions->start(
        [listener](VelunorAgent::SystemDisruption disruption) { listener->disrupted(coreDisruption(disruption)); });
  });
}

void DesktopDisruptions::stop() {
  onMain(*queue_, [&] { disruptions_->stop(); });
}

}  // namespace VelunorPorts
