#include "ports/recording_notifier.hpp"

#include <utility>

namespace VelunorCore::testing {

std::string noticeName(SystemNotice notice) {
  return notice == SystemNotice::accessibilityLost ? "accessibilityLost" : "updateReady";
}

void RecordingNotifier::answerPermission(std::optional<NoticePermission> permission) {
  std::lock_guard lock(mutex_);
  permission_ = permission;
}

void RecordingNotifier::answerGrant(std::optional<bool> granted) {
  std::lock_guard lock(mutex_);
  granted_ = granted;
}

void RecordingNotifier::answerPost(bool inside) {
  std::lock_guard lock(mutex_);
  postInside_ = inside;
}

std::vector<std::string> RecordingNotifier::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<SystemNoticeContent> RecordingNotifier::posted() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

std::vector<std::shared_ptr<NoticePermissionReply>> RecordingNotifier::takePermissionReplies() {
  std::lock_guard lock(mutex_);
  return std::exchange(permissionReplies_, {});
}

std::vector<std::shared_ptr<NoticeGrantReply>> RecordingNotifier::takeGrantReplies() {
  std::lock_guard lock(mutex_);
  return std::exchange(grantReplies_, {});
}

std::vector<std::shared_ptr<NoticePostReply>> RecordingNotifier::takePostReplies() {
  std::lock_guard lock(mutex_);
  return std::exchange(postReplies_, {});
}

// An answer given inside the call comes back into this object at once, so
// each is given after the lock is let go.
void RecordingNotifier::authorization(const std::shared_ptr<NoticePermissionReply>& reply) {
  std::optional<NoticePermission> answer;
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("authorization");
    answer = permission_;
    if (!answer) permissionReplies_.push_back(reply);
  }
  if (answer) reply->finish(*answer);
}

void RecordingNotifier::requestAuthorization(const std::shared_ptr<NoticeGrantReply>& reply) {
  std::optional<bool> answer;
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("requestAuthorization");
    answer = granted_;
    if (!answer) grantReplies_.push_back(reply);
  }
  if (answer) reply->finish(*answer);
}

void RecordingNotifier::post(const SystemNoticeContent& content, const std::shared_ptr<NoticePostReply>& reply) {
  bool inside = false;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("post " + noticeName(content.notice));
    posted_.push_back(content);
    inside = postInside_;
    if (!inside) postReplies_.push_back(reply);
  }
  if (inside) reply->finish();
}

void RecordingNotifier::withdraw(const SystemNotice& notice) {
  std::lock_guard lock(mutex_);
  calls_.push_back("withdraw " + noticeName(notice));
}

void RecordingNotifier::openAccessibilitySettings() {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("openAccessibilitySettings");
}

}  // namespace VelunorCore::testing
