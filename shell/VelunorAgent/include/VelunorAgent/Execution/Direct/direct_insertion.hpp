#pragma once

#include <memory>
#include <optional>

#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorAgent {

// What a direct write answers: the report, the attempt's facts and, when the
// first readback was not conclusive, the readback the core wants polled.
struct InsertionReport {
  VelunorCore::ActionReport result;
  VelunorCore::InsertionTrace trace;
  std::optional<std::shared_ptr<VelunorCore::PendingReadback>> pending;
};

// The write outcome the core judges for a writer's answer.
VelunorCore::WriteOutcome writeOutcomeOf(const std::expected<void, ElementWriteFailure>& written);
// The target's live element, none when its identity holds no element.
std::optional<VelunorPlatform::AccessibilityElement> elementOf(const ClearedTarget& target);

// Writes a gated action into its field and reads it back.
class DirectInsertion {
 public:
  virtual ~DirectInsertion() = default;
  virtual InsertionReport insert(const VelunorCore::InsertionRequest& action, const ClearedTarget& on,
                                 const VerifiedAnchor& at, MutationPermit permit, const ReadbackDetail& detail) = 0;
  // One more read of a pending readback; the trace is brought up to date.
  virtual VelunorCore::Readback reready(const std::shared_ptr<VelunorCore::PendingReadback>& pending,
                                        VelunorCore::InsertionTrace& trace) = 0;
};

// The direct insertion over the accessibility tree and a writer.
class AccessibilityDirectInsertion final : public DirectInsertion {
 public:
  AccessibilityDirectInsertion(std::shared_ptr<AccessibilityTree> tree, std::shared_ptr<AccessibilityWriter> writer,
                               std::shared_ptr<SecureTargetDetection> detection, VelunorPlatform::MainQueue& queue)
      : tree_(std::move(tree)), writer_(std::move(writer)), detection_(std::move(detection)), queue_(&queue) {}

  InsertionReport insert(const VelunorCore::InsertionRequest& action, const ClearedTarget& on, const VerifiedAnchor& at,
                         MutationPermit permit, const ReadbackDetail& detail) override;
  VelunorCore::Readback reready(const std::shared_ptr<VelunorCore::PendingReadback>& pending,
                                VelunorCore::InsertionTrace& trace) override;

 private:
  std::shared_ptr<AccessibilityTree> tree_;
  std::shared_ptr<AccessibilityWriter> writer_;
  std::shared_ptr<SecureTargetDetection> detection_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorAgent
