#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "velunor/ffi/generated/target_ports.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/session/execution/gate.hpp"
#include "velunor/session/execution/lease.hpp"

// What the shell's executor consults right before it writes: the lease of
// the planned action and the action gate over the shell's own checks.
namespace velunor::ffi::ports {

// The session's lease of one planned action, as the shell holds it. Every
// method acts on the session's lease under its lock; aiming and retargeting
// admit the target again, without the shell, first.
class ActionLease final : public generated::ActionLease {
 public:
  explicit ActionLease(std::shared_ptr<session::execution::ActionLease> lease) : lease_(std::move(lease)) {}

  session::execution::Aim aim(const session::target::CapturedTarget& target,
                              const protocol::generated::FieldState& field) override;
  std::optional<session::target::CapturedTarget> aimed() override;
  bool claim(const protocol::generated::ActionId& action_id) override { return lease_->claim(action_id); }
  bool claimed() override { return lease_->claimed(); }
  bool clipboard() override { return lease_->clipboard(); }
  void end() override { lease_->end(); }
  bool is_live() override { return lease_->is_live(); }
  std::uint32_t key_presses() override { return lease_->key_presses(); }
  bool offers_retarget() override { return lease_->offers_retarget(); }
  bool release(const protocol::generated::ActionId& action_id) override { return lease_->release(action_id); }
  std::optional<generated::ContextGrantView> retarget(const session::target::CapturedTarget& target) override;
  session::execution::LeaseState state() override { return lease_->state(); }
  void writes(const protocol::generated::ActionText& text) override;

  friend std::ostream& operator<<(std::ostream& out, const ActionLease&) { return out << "ActionLease"; }

 private:
  std::shared_ptr<session::execution::ActionLease> lease_;
};

// The shell's checks as the gate's: each call forwarded unchanged, on the
// calling thread.
class ChecksBridge final : public session::execution::ActionGateChecks {
 public:
  explicit ChecksBridge(std::shared_ptr<generated::ActionGateChecks> shell) : shell_(std::move(shell)) {}

  bool lease_live() override { return shell_->lease_live(); }
  bool policy_allows(const std::vector<protocol::generated::ApplicationPolicyOperation>& operations) override {
    return shell_->policy_allows(operations);
  }
  std::optional<session::target::RevalidationRefusal> revalidate() override { return shell_->revalidate(); }
  std::optional<session::execution::PermitRefusal> permit() override { return shell_->permit(); }
  std::optional<protocol::generated::ActionResult> prepare() override { return shell_->prepare(); }
  bool claim() override { return shell_->claim(); }

  friend std::ostream& operator<<(std::ostream& out, const ChecksBridge&) { return out << "ChecksBridge"; }

 private:
  std::shared_ptr<generated::ActionGateChecks> shell_;
};

// The session's gate over the shell's checks.
session::execution::GateVerdict action_gate_pass(const protocol::generated::DictationAction& action,
                                                 session::execution::ApplicationExecutionTransport transport,
                                                 bool prepares, std::shared_ptr<generated::ActionGateChecks> checks);

// What the application policy must allow for the action over the transport.
std::vector<protocol::generated::ApplicationPolicyOperation> application_policy_requirements(
    const protocol::generated::DictationAction& action, session::execution::ApplicationExecutionTransport transport);

}  // namespace velunor::ffi::ports
