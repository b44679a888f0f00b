#pragma once

#include <memory>
#include <variant>

#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/TargetCapture/focused_target_capture.hpp"
#include "VelunorCore/generated/dictation_phase.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent {

using VelunorCore::SecureVerdict;
using VelunorCore::TargetRefusal;

// The core's answer on the focused target.
struct TargetAdmission {
  struct cleared {
    ClearedTarget target;
  };
  struct refused {
    TargetRefusal refusal;
  };
  std::variant<cleared, refused> value;
};

// The refusal of an admission the core passed without a completed capture:
// the shell never clears a target it does not hold.
const TargetRefusal& unreadableTargetRefusal();

// How every part of the shell admits, rechecks and compares targets; the
// decisions are the core's. Main thread.
class SecureTargetDetection {
 public:
  virtual ~SecureTargetDetection() = default;
  virtual TargetAdmission admit() = 0;
  virtual SecureVerdict recheck(const ClearedTarget& target) = 0;
  // An implementation that cannot compare never claims sameness.
  virtual TargetComparison compareReadbackIdentity(const ClearedTarget&) {
    return {TargetComparison::changed{TargetChange::unreadable}};
  }
};

// The detection over a focused-target capture: the core drives the capture
// through the boundary and the real elements stay in the shell.
class AccessibilitySecureTargetDetection final : public SecureTargetDetection {
 public:
  AccessibilitySecureTargetDetection(std::shared_ptr<FocusedTargetCapture> capture, VelunorPlatform::MainQueue& queue)
      : capture_(std::move(capture)), queue_(&queue) {}

  TargetAdmission admit() override;
  SecureVerdict recheck(const ClearedTarget& target) override;
  TargetComparison compareReadbackIdentity(const ClearedTarget& target) override;

 private:
  std::shared_ptr<FocusedTargetCapture> capture_;
  VelunorPlatform::MainQueue* queue_;
};

namespace SystemSecureTargetDetection {

std::shared_ptr<SecureTargetDetection> make(std::shared_ptr<FocusedTargetCapture> capture,
                                            VelunorPlatform::MainQueue& queue);

}  // namespace SystemSecureTargetDetection

}  // namespace VelunorAgent
