#include "VelunorScreenSupport/screen_relay.hpp"

#include <utility>

namespace VelunorScreenSupport {

std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> ScreenRelay::changed(std::uint64_t revision) {
  Deliver deliver;
  {
    std::lock_guard lock(mutex_);
    deliver = deliver_;
  }
  if (deliver) deliver(revision);
  return {};
}

void ScreenRelay::setDeliver(Deliver deliver) {
  std::lock_guard lock(mutex_);
  deliver_ = std::move(deliver);
}

}  // namespace VelunorScreenSupport
