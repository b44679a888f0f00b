#pragma once

#include <vector>

#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"

namespace VelunorPresentation::Testing {

// What the core's sink was handed, and whether it still takes keys.
class HeardSink final : public VelunorCore::KeyRecordingSink {
 public:
  explicit HeardSink(bool active = true) : KeyRecordingSink(NoHandle{}), active_(active) {}
  bool isActive() const override { return active_; }
  void key(const VelunorCore::KeyEvent& event) const override { heard.push_back(event); }

  mutable std::vector<VelunorCore::KeyEvent> heard;

 private:
  bool active_;
};

}  // namespace VelunorPresentation::Testing
