#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Execution/accessibility_writer.hpp"
#include "VelunorAgent/Execution/action_gate.hpp"
#include "VelunorAgent/Execution/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/insertion_diagnostic.hpp"

namespace VelunorAgent {

// What a direct write answers: the report, the attempt's facts and, when the
// first readback was not conclusive, the readback the core wants polled.
struct InsertionReport {
  VelunorCore::ActionReport result;
  VelunorCore::InsertionTrace trace;
  std::optional<std::shared_ptr<VelunorCore::PendingReadback>> pending;
};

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

// The reads after a write that the core's readback asks for, over the
// target's element. A failed read answers nothing, never an error. Main
// thread.
class AccessibilityReadbackReads final : public VelunorCore::ReadbackReads {
 public:
  AccessibilityReadbackReads(std::shared_ptr<AccessibilityTree> tree,
                             std::optional<VelunorPlatform::AccessibilityElement> element, ClearedTarget target,
                             std::shared_ptr<SecureTargetDetection> detection, std::function<bool()> detail,
                             VelunorPlatform::MainQueue& queue)
      : tree_(std::move(tree)),
        element_(std::move(element)),
        target_(std::move(target)),
        detection_(std::move(detection)),
        detail_(std::move(detail)),
        queue_(&queue) {}

  VelunorCore::SecureVerdict recheck() override;
  bool sameIdentity() override;
  std::optional<std::int64_t> documentLength() override;
  std::optional<std::vector<std::uint16_t>> text(const VelunorCore::Utf16Range& range) override;
  std::optional<VelunorCore::Utf16Range> selectedRange() override;
  bool detailOn() override;

 private:
  void requireMain() const;

  std::shared_ptr<AccessibilityTree> tree_;
  std::optional<VelunorPlatform::AccessibilityElement> element_;
  ClearedTarget target_;
  std::shared_ptr<SecureTargetDetection> detection_;
  std::function<bool()> detail_;
  VelunorPlatform::MainQueue* queue_;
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

// The fixed waits between the polls of a settling field, the core's, for the
// life of the process.
namespace InsertionSettleTimings {
const std::vector<std::chrono::milliseconds>& polls();
}  // namespace InsertionSettleTimings

// The innermost executor: the gate, the write as the field's selected text,
// and the readback polled until the core's settle schedule gives a verdict.
class DirectInsertionExecutor final : public DictationActionExecutor {
 public:
  struct Settled {
    VelunorCore::ActionExecution execution;
    std::optional<VelunorCore::InsertionTrace> trace;
  };

  DirectInsertionExecutor(ActionGate actions, std::shared_ptr<DirectInsertion> insertion,
                          std::shared_ptr<FallbackClock> clock)
      : actions_(std::move(actions)), insertion_(std::move(insertion)), clock_(std::move(clock)) {}

  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;
  // The attempt with its trace; the recorder, when there is one, is told
  // each phase and supplies the readback detail.
  boost::asio::awaitable<Settled> performSettled(VelunorCore::InsertionRequest action, ClearedTarget target,
                                                 VelunorCore::RevalidationSnapshot snapshot,
                                                 VelunorCore::TargetSignals signals,
                                                 std::shared_ptr<ActionLease> lease,
                                                 std::shared_ptr<InsertionDiagnosticRecorder> diagnostic);

  const ActionGate& actions() const noexcept { return actions_; }

 private:
  ActionGate actions_;
  std::shared_ptr<DirectInsertion> insertion_;
  std::shared_ptr<FallbackClock> clock_;
};

}  // namespace VelunorAgent
