#pragma once

#include <memory>

#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorCore/generated/notices_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/update_state.hpp"

namespace VelunorPresentation {

// The shell's side of the core's notice policy: it makes the core's policy
// over a notifier of its own that posts, withdraws and asks permission
// through the system notices and opens the accessibility pane, tells the
// core of update changes, and routes a notice the person opened back to the
// core. Every decision, and every text, is the core's. Main thread.
class NotificationPolicy : public std::enable_shared_from_this<NotificationPolicy> {
  struct Private {};

 public:
  // Replaces the notifier's open handler with one that holds the policy
  // weakly, so an opening after the policy is gone does nothing.
  static std::shared_ptr<NotificationPolicy> make(VelunorPlatform::MainQueue& main,
                                                  std::shared_ptr<VelunorAgent::SystemNotifying> notifier,
                                                  std::shared_ptr<VelunorAgent::SystemSettingsOpener> settings);
  NotificationPolicy(Private, std::shared_ptr<VelunorCore::NoticePolicy> policy) : policy_(std::move(policy)) {}

  // The core's policy; the menu bar model tells it registration changes.
  const VelunorCore::NoticePolicy& policy() const noexcept { return *policy_; }
  void updateChanged(const VelunorShellSupport::UpdateState& state, bool setupCompleted) const;

 private:
  std::shared_ptr<VelunorCore::NoticePolicy> policy_;
};

// What the core's policy needs to know of an update state: a ready version
// with its summary, a failure of any kind, or nothing it acts on.
VelunorCore::NoticeUpdate noticeUpdate(const VelunorShellSupport::UpdateState& state);

}  // namespace VelunorPresentation
