#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/session/target/captured_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_preferences.hpp"
#include "velunor/session/target/context_reads.hpp"
#include "velunor/session/target/focus_watch.hpp"
#include "velunor/session/target/secure_verdict.hpp"

namespace velunor::session::target {
class FocusChanges;
}

namespace velunor::session::ports {

// The shell's access to the field that has keyboard focus in the frontmost
// application. Every call may wait for the shell's main thread, so the core
// calls it only from the blocking pool.
class FocusedTarget {
 public:
  virtual ~FocusedTarget() = default;

  // First half of a capture: the focused application and element.
  virtual std::expected<target::PendingTarget, target::TargetCaptureFailure> begin() = 0;
  // Second half: reads the element's facts and gives the target its id.
  virtual std::expected<target::CapturedTarget, target::TargetCaptureFailure> complete(
      target::PendingTarget pending) = 0;
  // How the focus now differs from the target; a port that cannot tell
  // answers changed(unreadable).
  virtual target::TargetComparison compare(const target::CapturedTarget& target);
  // The target's shape read again; a port that cannot read it answers
  // unreadable.
  virtual std::expected<target::TargetShape, target::TargetCaptureFailure> recheck_shape(
      const target::CapturedTarget& target);
  // The display name of the owning application, for refusal notices.
  virtual std::optional<std::string> application_name(const target::PendingTarget& pending) = 0;
  // Starts watching the target; the watch reports into `changes`.
  virtual std::shared_ptr<FocusWatch> watch(target::CapturedTarget target,
                                            std::shared_ptr<target::FocusChanges> changes) = 0;
  // A reader of the target's text; none when the shell has none.
  virtual std::shared_ptr<ContextReads> context_reads(const target::CapturedTarget& target) = 0;

  // The target's context as far as the grant reaches: read through
  // `context_reads` (anchor-only when the grant says so), or the unanchored
  // gap `textUnreadable` when there is no reader. A port over a target
  // captured by other means overrides it to answer that gap alone.
  virtual target::CapturedContext capture_context(target::CapturedTarget target,
                                                  protocol::generated::RequestedOperation operation,
                                                  target::ContextGrant grant);
};

}  // namespace velunor::session::ports
