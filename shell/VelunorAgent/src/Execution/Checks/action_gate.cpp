#include "VelunorAgent/Execution/Checks/action_gate.hpp"

#include <set>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

void ActionGateReads::requireMain() const {
  if (gate_.queue != nullptr && !gate_.queue->isMain())
    VelunorShellSupport::stopProcess("an action gate check ran off the main thread");
}

bool ActionGateReads::leaseLive() {
  requireMain();
  return lease_->isLive();
}

bool ActionGateReads::policyAllows(const std::vector<VelunorCore::ApplicationPolicyOperation>& required) {
  requireMain();
  if (!gate_.applicationPolicy) return true;
  return gate_.applicationPolicy(target_.target.facts.bundleId,
                                 std::set<VelunorCore::ApplicationPolicyOperation>(required.begin(), required.end()));
}

std::optional<RevalidationRefusal> ActionGateReads::revalidate() {
  requireMain();
  revalidation_ = gate_.revalidation->revalidate(action_, target_, snapshot_, signals_);
  if (const auto* refused = std::get_if<Revalidation::refused>(&revalidation_->value)) return refused->refusal;
  return std::nullopt;
}

std::optional<VelunorCore::PermitRefusal> ActionGateReads::permit() {
  requireMain();
  auto permit = gate_.gate.permit(target_);
  if (permit) {
    minted_.emplace(std::move(*permit));
    return std::nullopt;
  }
  return permit.error() == MutationRefusal::untrusted ? VelunorCore::PermitRefusal::untrusted
                                                      : VelunorCore::PermitRefusal::targetUnavailable;
}

std::optional<VelunorCore::ActionReport> ActionGateReads::prepare() {
  requireMain();
  return preparation_ ? preparation_() : std::nullopt;
}

bool ActionGateReads::claim() {
  requireMain();
  return lease_->claim(action_.anchor.actionId);
}

std::optional<MutationPermit> ActionGateReads::takePermit() noexcept {
  auto permit = std::move(minted_);
  minted_.reset();
  return permit;
}

std::expected<GatePass, VelunorCore::ActionExecution> ActionGate::pass(
    const VelunorCore::InsertionRequest& action, const ClearedTarget& on,
    const VelunorCore::RevalidationSnapshot& snapshot, const VelunorCore::TargetSignals& signals,
    const std::shared_ptr<ActionLease>& lease, VelunorCore::ApplicationExecutionTransport transport,
    Preparation preparation) const {
  const bool prepares = static_cast<bool>(preparation);
  const auto reads =
      std::make_shared<ActionGateReads>(*this, action, on, snapshot, signals, lease, std::move(preparation));
  const auto verdict = VelunorCore::actionGatePass(action, transport, prepares, reads);
  const auto* verified =
      reads->revalidation() ? std::get_if<Revalidation::verified>(&reads->revalidation()->value) : nullptr;
  auto permit = reads->takePermit();
  if (const auto* refused = std::get_if<VelunorCore::GateVerdict::refused>(&verdict.value)) {
    if (refused->check && onRefusal) {
      ActionGateRefusal refusal{ActionGateRefusal::leaseLost{}};
      switch (*refused->check) {
        case VelunorCore::GateRefusal::leaseLost:
          break;
        case VelunorCore::GateRefusal::applicationPolicy:
          refusal = {ActionGateRefusal::applicationPolicy{}};
          break;
        case VelunorCore::GateRefusal::mutationGate:
          refusal = {ActionGateRefusal::mutationGate{}};
          break;
        case VelunorCore::GateRefusal::revalidation: {
          const auto* code =
              reads->revalidation() ? std::get_if<Revalidation::refused>(&reads->revalidation()->value) : nullptr;
          // The core names the revalidation only after the shell refused it.
          refusal = {ActionGateRefusal::revalidation{code ? code->refusal : RevalidationRefusal::notLive}};
          break;
        }
      }
      onRefusal(refusal);
    }
    return std::unexpected(refused->execution);
  }
  // The core passes only after the revalidation and the permit succeeded;
  // a pass without them is refused rather than written.
  if (verified == nullptr || !permit) {
    return std::unexpected(VelunorCore::ActionExecution{VelunorCore::ActionExecution::invalidated{}});
  }
  if (onPassed) onPassed();
  return GatePass{verified->anchor, std::move(*permit)};
}

VelunorCore::ActionExecution ActionGate::perform(const VelunorCore::InsertionRequest& action, const ClearedTarget& on,
                                                 const VelunorCore::RevalidationSnapshot& snapshot,
                                                 const VelunorCore::TargetSignals& signals,
                                                 const std::shared_ptr<ActionLease>& lease,
                                                 VelunorCore::ApplicationExecutionTransport transport,
                                                 const Body& body) const {
  auto passed = pass(action, on, snapshot, signals, lease, transport);
  if (!passed) return passed.error();
  return {VelunorCore::ActionExecution::reported{body(passed->anchor, std::move(passed->permit))}};
}

}  // namespace VelunorAgent
