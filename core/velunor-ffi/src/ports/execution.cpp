#include "velunor/ffi/ports/execution.hpp"

#include <utility>

#include "velunor/ffi/ports/admission.hpp"

namespace velunor::ffi::ports {

namespace execution = session::execution;

execution::Aim ActionLease::aim(const session::target::CapturedTarget& target,
                                const protocol::generated::FieldState& field) {
  auto cleared = admitted(target);
  // A target the rules refuse is never aimed at: the verdict comes from the
  // lease's held template alone.
  if (!cleared) return lease_->drop_template();
  return lease_->aim(*cleared, field);
}

std::optional<session::target::CapturedTarget> ActionLease::aimed() {
  auto cleared = lease_->aimed();
  if (!cleared) return std::nullopt;
  return cleared->target();
}

std::optional<generated::ContextGrantView> ActionLease::retarget(const session::target::CapturedTarget& target) {
  auto cleared = admitted(target);
  if (!cleared) return std::nullopt;
  auto grant = lease_->retarget(*cleared);
  if (!grant) return std::nullopt;
  return generated::ContextGrantView{grant->target_id, grant->reach, grant->omission, grant->needs_refresh,
                                     grant->bundle_id};
}

void ActionLease::writes(const protocol::generated::ActionText& text) { lease_->writes(text.value().units); }

execution::GateVerdict action_gate_pass(const protocol::generated::DictationAction& action,
                                        execution::ApplicationExecutionTransport transport, bool prepares,
                                        std::shared_ptr<generated::ActionGateChecks> checks) {
  ChecksBridge bridge(std::move(checks));
  return execution::gate::pass(action, transport, prepares, bridge);
}

std::vector<protocol::generated::ApplicationPolicyOperation> application_policy_requirements(
    const protocol::generated::DictationAction& action, execution::ApplicationExecutionTransport transport) {
  return execution::gate::required_operations(action, transport);
}

}  // namespace velunor::ffi::ports
