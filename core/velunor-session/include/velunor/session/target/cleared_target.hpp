#pragma once

#include <atomic>
#include <memory>
#include <ostream>

#include "velunor/session/target/captured_target.hpp"

namespace velunor::session::target {

// A captured target that passed admission. A copy deep-copies the target,
// shares its element handle and shares both latches, so every copy of one
// admission sees the same latches. Each latch goes from clear to set once,
// by an atomic exchange, and never back: of two racing captures exactly one
// finds it clear.
class ClearedTarget {
 public:
  // The admitted target with two new, clear latches.
  explicit ClearedTarget(CapturedTarget target);

  const CapturedTarget& target() const noexcept { return target_; }

  // Sets the context latch; true when it was clear (this capture may read).
  bool claim_context() const noexcept;
  // Sets the replacement latch; true when it was clear.
  bool claim_replacement() const noexcept;
  bool context_latch_set() const noexcept;
  bool replacement_latch_set() const noexcept;

 private:
  CapturedTarget target_;
  std::shared_ptr<std::atomic<bool>> context_latch_;
  std::shared_ptr<std::atomic<bool>> replacement_latch_;
};

// ClearedTarget { target: CapturedTarget { ... }, context_latch: false, replacement_latch: false }
std::ostream& operator<<(std::ostream& out, const ClearedTarget& cleared);

}  // namespace velunor::session::target
