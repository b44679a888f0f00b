#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"

#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

std::expected<MutationPermit, MutationRefusal> MutationGate::permit(const ClearedTarget& target) const {
  if (trust_->status() != AccessibilityTrust::trusted) return std::unexpected(MutationRefusal::untrusted);
  const auto refusal = VelunorCore::revalidationRecheckRefusal(secure_->recheck(target));
  if (!refusal) return MutationPermit{};
  if (*refusal == VelunorCore::RevalidationRefusal::untrusted) return std::unexpected(MutationRefusal::untrusted);
  // A field that turned secure is no field to write into either.
  return std::unexpected(MutationRefusal::targetUnavailable);
}

}  // namespace VelunorAgent
