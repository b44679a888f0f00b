#pragma once

#include <memory>

#include "VelunorAgent/TargetCapture/target_identity.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

// The core's copies of the shell's target records. The process identifier,
// the live handles and the input-activity snapshot never leave the shell:
// the core holds only the opaque handle it is given.
VelunorCore::TargetFacts coreFacts(const FocusedTarget& facts);
VelunorCore::PendingTarget corePendingTarget(const PendingTarget& pending,
                                             std::shared_ptr<VelunorCore::ForeignTargetHandle> handle);
VelunorCore::CapturedTarget coreCapturedTarget(const CapturedTarget& captured,
                                               std::shared_ptr<VelunorCore::ForeignTargetHandle> handle);

}  // namespace VelunorAgent
