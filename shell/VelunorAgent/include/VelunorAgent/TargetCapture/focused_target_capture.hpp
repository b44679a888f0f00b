#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/TargetCapture/focus_watch.hpp"
#include "VelunorAgent/TargetCapture/target_identity.hpp"

namespace VelunorAgent {

template <typename T>
using TargetCaptureResult = std::expected<T, TargetCaptureFailure>;

// The text field the user is in: found and fixed when a hold begins, read
// and classified, compared later with what has focus then, and watched
// while a dictation runs. Main thread.
class FocusedTargetCapture {
 public:
  virtual ~FocusedTargetCapture() = default;

  virtual TargetCaptureResult<PendingTarget> begin() = 0;
  virtual TargetCaptureResult<CapturedTarget> complete(const PendingTarget& pending) = 0;
  virtual TargetComparison compare(const CapturedTarget& captured) = 0;
  virtual TargetCaptureResult<TargetShape> recheckShape(const CapturedTarget& captured) = 0;
  virtual std::optional<std::string> applicationName(const PendingTarget& pending) = 0;
  virtual std::shared_ptr<FocusWatch> watch(const CapturedTarget& captured, FocusWatch::Handler handler) = 0;

  // Both halves at once; a failed begin is the answer.
  TargetCaptureResult<CapturedTarget> capture() {
    auto pending = begin();
    if (!pending) return std::unexpected(pending.error());
    return complete(*pending);
  }
};

}  // namespace VelunorAgent
