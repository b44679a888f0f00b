#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/ffi/generated/target_ports.hpp"
#include "velunor/session/target/admission.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/focused_target.hpp"

// Admission of a field into a cleared target, from a fresh capture by the
// shell or from a target captured earlier, and the recheck of a cleared
// field's shape before a write.
namespace velunor::ffi::ports {

// The shell's fresh capture of admission as the session's focused field:
// only the capture and the application's name reach the shell.
class AdmissionBridge final : public session::ports::FocusedTarget {
 public:
  explicit AdmissionBridge(std::shared_ptr<generated::AdmissionCapture> shell) : shell_(std::move(shell)) {}

  std::expected<session::target::PendingTarget, session::target::TargetCaptureFailure> begin() override;
  // The shell completes its own pending capture; the session's is dropped.
  std::expected<session::target::CapturedTarget, session::target::TargetCaptureFailure> complete(
      session::target::PendingTarget pending) override;
  std::optional<std::string> application_name(const session::target::PendingTarget& pending) override;
  std::shared_ptr<session::ports::FocusWatch> watch(session::target::CapturedTarget target,
                                                    std::shared_ptr<session::target::FocusChanges> changes) override;
  std::shared_ptr<session::ports::ContextReads> context_reads(const session::target::CapturedTarget& target) override;

  friend std::ostream& operator<<(std::ostream& out, const AdmissionBridge&) { return out << "AdmissionBridge"; }

 private:
  std::shared_ptr<generated::AdmissionCapture> shell_;
};

// A target captured earlier, served as the focused field to one admission
// run: held until the first `complete` takes it, unreadable afterwards.
class Captured final : public session::ports::FocusedTarget {
 public:
  explicit Captured(session::target::CapturedTarget target) : target_(std::move(target)) {}

  std::expected<session::target::PendingTarget, session::target::TargetCaptureFailure> begin() override;
  std::expected<session::target::CapturedTarget, session::target::TargetCaptureFailure> complete(
      session::target::PendingTarget pending) override;
  std::optional<std::string> application_name(const session::target::PendingTarget&) override { return std::nullopt; }
  std::shared_ptr<session::ports::FocusWatch> watch(session::target::CapturedTarget target,
                                                    std::shared_ptr<session::target::FocusChanges> changes) override;
  std::shared_ptr<session::ports::ContextReads> context_reads(const session::target::CapturedTarget&) override {
    return nullptr;
  }

  friend std::ostream& operator<<(std::ostream& out, const Captured&) { return out << "Captured"; }

 private:
  std::mutex mutex_;
  std::optional<session::target::CapturedTarget> target_;
};

// Runs the session's admission over the shell's fresh capture: none when
// the field is admitted (the shell keeps its own captured target), else the
// refusal.
std::optional<session::target::TargetRefusal> admit_target(std::shared_ptr<generated::AdmissionCapture> capture);

// Runs the same admission over a target captured earlier, without the
// shell, so that the secure-field rules apply again.
std::expected<session::target::ClearedTarget, session::target::TargetRefusal> admitted(
    session::target::CapturedTarget target);

// Whether a cleared field may still be written, from its shape read once
// more: a re-read that fails is unknown(captureFailed); a field that now
// announces itself as a password field (by subrole or secure hint) is
// secure; otherwise the role and subrole must be those cleared.
session::target::SecureVerdict recheck_target(const session::target::ElementShape& cleared,
                                              std::shared_ptr<generated::ShapeRecheck> reread);

}  // namespace velunor::ffi::ports
