#include "velunor/session/execution/gate.hpp"

#include "velunor/protocol/live/action_result.hpp"
#include "velunor/protocol/views/action.hpp"

namespace velunor::session::execution {

namespace {

namespace generated = protocol::generated;
using generated::ActionFailureReason;
using generated::ApplicationPolicyOperation;

ActionExecution from(std::expected<generated::ActionResult, protocol::runtime::DecodeError> result) {
  if (!result) {
    return ActionExecution::invalidated();
  }
  return {std::move(*result)};
}

GateVerdict refused(std::optional<GateRefusal> check, ActionExecution execution) {
  return {GateVerdict::Refused{check, std::move(execution)}};
}

}  // namespace

namespace inserter {

ActionExecution reported(const generated::ActionId& action_id, ActionFailureReason reason) {
  return from(protocol::live::failed_result({action_id, std::nullopt}, reason));
}

ActionExecution reported(const generated::ActionId& action_id, target::RevalidationRefusal refusal) {
  return from(target::result(refusal, {action_id, std::nullopt}));
}

}  // namespace inserter

namespace gate {

std::vector<ApplicationPolicyOperation> required_operations(const generated::DictationAction& action,
                                                            ApplicationExecutionTransport transport) {
  const bool direct = transport == ApplicationExecutionTransport::direct;
  if (std::holds_alternative<generated::InsertText>(action.value())) {
    return {direct ? ApplicationPolicyOperation::directInsert : ApplicationPolicyOperation::clipboardPaste};
  }
  if (std::holds_alternative<generated::ReplaceSelection>(action.value())) {
    if (direct) return {ApplicationPolicyOperation::replaceSelection};
    return {ApplicationPolicyOperation::replaceSelection, ApplicationPolicyOperation::clipboardPaste};
  }
  return {};
}

GateVerdict pass(const generated::DictationAction& action, ApplicationExecutionTransport transport, bool prepares,
                 ActionGateChecks& checks) {
  const generated::ActionId action_id = protocol::views::action::anchor(action).action_id;
  const std::vector<ApplicationPolicyOperation> required = required_operations(action, transport);
  for (bool preparing = prepares;; preparing = false) {
    if (!checks.lease_live()) {
      return refused(GateRefusal::leaseLost, ActionExecution::invalidated());
    }
    if (!required.empty() && !checks.policy_allows(required)) {
      return refused(GateRefusal::applicationPolicy,
                     inserter::reported(action_id, ActionFailureReason::capabilityMissing));
    }
    if (const auto refusal = checks.revalidate()) {
      return refused(GateRefusal::revalidation, inserter::reported(action_id, *refusal));
    }
    if (const auto permit = checks.permit()) {
      return refused(
          GateRefusal::mutationGate,
          inserter::reported(action_id, *permit == PermitRefusal::untrusted ? ActionFailureReason::permissionDenied
                                                                            : ActionFailureReason::targetUnavailable));
    }
    if (preparing) {
      if (auto report = checks.prepare()) {
        return refused(std::nullopt, ActionExecution{std::move(*report)});
      }
      continue;
    }
    if (checks.claim()) {
      return {GateVerdict::Passed{}};
    }
    return refused(GateRefusal::leaseLost, ActionExecution::invalidated());
  }
}

}  // namespace gate

}  // namespace velunor::session::execution
