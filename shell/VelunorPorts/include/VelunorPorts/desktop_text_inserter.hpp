#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/Direct/inserted_switch.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPorts/desktop_focused_target.hpp"

namespace VelunorPorts {

// The core's text inserter over the shell's insertion chain. A write never
// holds the calling core thread: only the held capture is looked up there;
// the write is posted to the main queue, where the target is admitted once
// more and the chain runs as a main-queue coroutine. Every outcome goes
// back through the reply, exactly once. Without a switcher, replacing
// inserted text is not offered.
class DesktopTextInserter final : public VelunorCore::TextInserter {
 public:
  DesktopTextInserter(std::shared_ptr<VelunorAgent::DictationActionExecutor> executor,
                      std::shared_ptr<DesktopFocusedTarget> targets,
                      std::shared_ptr<VelunorAgent::InsertedSwitching> switcher, VelunorPlatform::MainQueue& queue)
      : executor_(std::move(executor)), targets_(std::move(targets)), switcher_(std::move(switcher)), queue_(&queue) {}

  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> execute(
      const VelunorCore::InsertionRequest& action, const VelunorCore::CapturedTarget& target,
      const VelunorCore::RevalidationSnapshot& snapshot, const VelunorCore::TargetSignals& signals,
      const std::shared_ptr<VelunorCore::ActionLease>& lease,
      const std::shared_ptr<VelunorCore::InsertReply>& reply) override;
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> switchInserted(
      const VelunorCore::CapturedTarget& target, const std::string& expected, const std::string& replacement,
      const VelunorCore::ContextGrantView& grant,
      const std::shared_ptr<VelunorCore::SwitchInsertedReply>& reply) override;

 private:
  std::shared_ptr<VelunorAgent::DictationActionExecutor> executor_;
  std::shared_ptr<DesktopFocusedTarget> targets_;
  std::shared_ptr<VelunorAgent::InsertedSwitching> switcher_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
