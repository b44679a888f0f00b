#include "VelunorAgent/TargetCapture/core_target_records.hpp"

#include <utility>

namespace VelunorAgent {

namespace {

VelunorCore::TargetIdentity coreIdentity(const TargetIdentity& identity,
                                         std::shared_ptr<VelunorCore::ForeignTargetHandle> handle) {
  return {identity.shape, identity.practiceField, identity.previewField, std::move(handle)};
}

}  // namespace

VelunorCore::TargetFacts coreFacts(const FocusedTarget& facts) {
  return {facts.bundleId, facts.role,     facts.editable, facts.secureHint, facts.operations,
          facts.anchor,   facts.revision, facts.exposure, facts.insertion,  std::nullopt};
}

VelunorCore::PendingTarget corePendingTarget(const PendingTarget& pending,
                                             std::shared_ptr<VelunorCore::ForeignTargetHandle> handle) {
  return {pending.bundleId, pending.shape, coreIdentity(pending.identity, std::move(handle)), std::nullopt};
}

VelunorCore::CapturedTarget coreCapturedTarget(const CapturedTarget& captured,
                                               std::shared_ptr<VelunorCore::ForeignTargetHandle> handle) {
  return {captured.id, coreFacts(captured.facts), coreIdentity(captured.identity, std::move(handle))};
}

}  // namespace VelunorAgent
