#include "VelunorPorts/desktop_core_observer.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> DesktopCoreObserver::onEvent(
    const VelunorCore::CoreEvent& event) {
  queue_->post([weak = weak_from_this(), event, queue = queue_] {
    assertMain(*queue);
    const auto observer = weak.lock();
    if (observer && observer->handler) (*observer->handler)(event);
  });
  return {};
}

}  // namespace VelunorPorts
