#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/notices_objects.hpp"

namespace VelunorCore::testing {

// The system notification service: records every call in order and answers
// each request inside the call, or keeps its reply for the test to answer
// later (from any thread, any number of times), to release, or to drop.
class RecordingNotifier final : public Notifier {
 public:
  // How the next requests are answered; nullopt keeps their replies.
  void answerPermission(std::optional<NoticePermission> permission);
  void answerGrant(std::optional<bool> granted);
  void answerPost(bool inside);

  // "authorization", "requestAuthorization", "post <notice>",
  // "withdraw <notice>", "openAccessibilitySettings".
  std::vector<std::string> calls() const;
  std::vector<SystemNoticeContent> posted() const;
  // The kept replies, handed over.
  std::vector<std::shared_ptr<NoticePermissionReply>> takePermissionReplies();
  std::vector<std::shared_ptr<NoticeGrantReply>> takeGrantReplies();
  std::vector<std::shared_ptr<NoticePostReply>> takePostReplies();

  void authorization(const std::shared_ptr<NoticePermissionReply>& reply) override;
  void requestAuthorization(const std::shared_ptr<NoticeGrantReply>& reply) override;
  void post(const SystemNoticeContent& content, const std::shared_ptr<NoticePostReply>& reply) override;
  void withdraw(const SystemNotice& notice) override;
  void openAccessibilitySettings() override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<SystemNoticeContent> posted_;
  std::optional<NoticePermission> permission_;
  std::optional<bool> granted_;
  bool postInside_ = false;
  std::vector<std::shared_ptr<NoticePermissionReply>> permissionReplies_;
  std::vector<std::shared_ptr<NoticeGrantReply>> grantReplies_;
  std::vector<std::shared_ptr<NoticePostReply>> postReplies_;
};

std::string noticeName(SystemNotice notice);

}  // namespace VelunorCore::testing
