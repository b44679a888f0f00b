#pragma once

#include <memory>

#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/Context/captured_context.hpp"
#include "VelunorAgent/Context/context_grant.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

// The reads of the text around an admitted target's caret, and whole
// captures of it. One capture per admission: the admission's latch is
// claimed before anything is read. Main thread.
class FocusedContextCapture {
 public:
  virtual ~FocusedContextCapture() = default;

  // The reads the core asks about that target.
  virtual std::shared_ptr<VelunorCore::ContextReads> reads(const ClearedTarget& target) = 0;

  // Reads nothing for a grant issued for another target.
  CapturedContext capture(const ClearedTarget& target, RequestedOperation operation, const ContextGrant& grant);
  CapturedContext capture(const ClearedTarget& target, RequestedOperation operation, ContextReach reach);

  // What the core learns of the target for its read.
  static VelunorCore::ContextTarget contextTarget(const ClearedTarget& target);
};

}  // namespace VelunorAgent
