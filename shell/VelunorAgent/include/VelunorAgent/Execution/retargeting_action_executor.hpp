#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Context/focused_context_capture.hpp"
#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/Record/reaim_report.hpp"

namespace VelunorAgent {

class SecureTargetDetection;

// Turns a write that found its target moved into one more attempt at the
// caret the user moved to, when the action is a plain insertion and the
// lease and the core allow it. Every execution yields one re-aim report;
// a re-aim that stops answers the first execution unchanged. Main thread.
class RetargetingActionExecutor final : public DictationActionExecutor {
 public:
  RetargetingActionExecutor(std::shared_ptr<DictationActionExecutor> inner,
                            std::shared_ptr<SecureTargetDetection> detection,
                            std::shared_ptr<FocusedContextCapture> contexts, std::function<void()> onRetarget,
                            std::function<void(const ReaimReport&)> onReaim)
      : inner_(std::move(inner)),
        detection_(std::move(detection)),
        contexts_(std::move(contexts)),
        onRetarget_(std::move(onRetarget)),
        onReaim_(std::move(onReaim)) {}

  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;

  // The insertion re-aimed at the new target's captured caret, its text
  // fitted to the text around it; none without a caret.
  static std::optional<VelunorCore::InsertionRequest> aimed(const VelunorCore::ActionAnchor& anchor,
                                                            const std::string& text, const ClearedTarget& target,
                                                            const CapturedContext& context);

 private:
  std::shared_ptr<DictationActionExecutor> inner_;
  std::shared_ptr<SecureTargetDetection> detection_;
  std::shared_ptr<FocusedContextCapture> contexts_;
  std::function<void()> onRetarget_;
  std::function<void(const ReaimReport&)> onReaim_;
};

}  // namespace VelunorAgent
