#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>

#include "VelunorCore/generated/screen_ports_objects.hpp"

namespace VelunorScreenSupport {

// The observer a store registers with its core screen: each revision the
// core tells goes to `deliver` on the core's calling thread. A fresh relay
// delivers nowhere.
class ScreenRelay final : public VelunorCore::ScreenObserver {
 public:
  using Deliver = std::function<void(std::uint64_t revision)>;

  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> changed(std::uint64_t revision) override;
  // Replaces where revisions go; any thread.
  void setDeliver(Deliver deliver);

 private:
  std::mutex mutex_;
  Deliver deliver_;
};

}  // namespace VelunorScreenSupport
