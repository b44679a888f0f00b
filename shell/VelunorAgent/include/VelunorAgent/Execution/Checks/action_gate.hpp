#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

// Which check of the gate refused an action.
struct ActionGateRefusal {
  struct revalidation {
    RevalidationRefusal code;
    friend bool operator==(const revalidation&, const revalidation&) = default;
  };
  struct leaseLost {
    friend bool operator==(const leaseLost&, const leaseLost&) = default;
  };
  struct applicationPolicy {
    friend bool operator==(const applicationPolicy&, const applicationPolicy&) = default;
  };
  struct mutationGate {
    friend bool operator==(const mutationGate&, const mutationGate&) = default;
  };
  std::variant<revalidation, leaseLost, applicationPolicy, mutationGate> value;
  friend bool operator==(const ActionGateRefusal&, const ActionGateRefusal&) = default;
};

// What a passed gate hands to the write.
struct GatePass {
  VerifiedAnchor anchor;
  MutationPermit permit;
};

// The gate every writing executor runs before it touches another
// application's field. The core decides, asking the checks in its order;
// everything runs on the main thread.
struct ActionGate {
  // A report of its own ends the attempt before the claim; none lets the
  // core ask every check again, without the preparation.
  using Preparation = std::function<std::optional<VelunorCore::ActionReport>()>;
  using Body = std::function<VelunorCore::ActionReport(const VerifiedAnchor&, MutationPermit)>;

  std::shared_ptr<ActionRevalidation> revalidation;
  MutationGate gate;
  ApplicationPolicyCheck applicationPolicy;
  std::function<void(const ActionGateRefusal&)> onRefusal;
  std::function<void()> onPassed;
  VelunorPlatform::MainQueue* queue = nullptr;

  // Runs the gate for one attempt: the refusal's execution, or what the
  // write needs. The hooks have run when it answers.
  std::expected<GatePass, VelunorCore::ActionExecution> pass(const VelunorCore::InsertionRequest& action,
                                                             const ClearedTarget& on,
                                                             const VelunorCore::RevalidationSnapshot& snapshot,
                                                             const VelunorCore::TargetSignals& signals,
                                                             const std::shared_ptr<ActionLease>& lease,
                                                             VelunorCore::ApplicationExecutionTransport transport,
                                                             Preparation preparation = nullptr) const;

  // The gate, then the body with the verified anchor and the permit.
  VelunorCore::ActionExecution perform(const VelunorCore::InsertionRequest& action, const ClearedTarget& on,
                                       const VelunorCore::RevalidationSnapshot& snapshot,
                                       const VelunorCore::TargetSignals& signals,
                                       const std::shared_ptr<ActionLease>& lease,
                                       VelunorCore::ApplicationExecutionTransport transport, const Body& body) const;
};

// The answers to the core's checks for one gate attempt, keeping what the
// checks produced for the write that follows.
class ActionGateReads final : public VelunorCore::ActionGateChecks {
 public:
  ActionGateReads(const ActionGate& gate, VelunorCore::InsertionRequest action, ClearedTarget target,
                  VelunorCore::RevalidationSnapshot snapshot, VelunorCore::TargetSignals signals,
                  std::shared_ptr<ActionLease> lease, ActionGate::Preparation preparation)
      : gate_(gate),
        action_(std::move(action)),
        target_(std::move(target)),
        snapshot_(std::move(snapshot)),
        signals_(std::move(signals)),
        lease_(std::move(lease)),
        preparation_(std::move(preparation)) {}

  bool leaseLive() override;
  bool policyAllows(const std::vector<VelunorCore::ApplicationPolicyOperation>& required) override;
  std::optional<RevalidationRefusal> revalidate() override;
  std::optional<VelunorCore::PermitRefusal> permit() override;
  std::optional<VelunorCore::ActionReport> prepare() override;
  bool claim() override;

  const std::optional<Revalidation>& revalidation() const noexcept { return revalidation_; }
  // The permit, once: the next call answers none.
  std::optional<MutationPermit> takePermit() noexcept;

 private:
  void requireMain() const;

  const ActionGate& gate_;
  VelunorCore::InsertionRequest action_;
  ClearedTarget target_;
  VelunorCore::RevalidationSnapshot snapshot_;
  VelunorCore::TargetSignals signals_;
  std::shared_ptr<ActionLease> lease_;
  ActionGate::Preparation preparation_;
  std::optional<Revalidation> revalidation_;
  std::optional<MutationPermit> minted_;
};

}  // namespace VelunorAgent
