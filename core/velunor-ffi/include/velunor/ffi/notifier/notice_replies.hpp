#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

#include "velunor/features/notices/system_notice.hpp"
#include "velunor/ffi/generated/notices.hpp"
#include "velunor/ffi/notifier/notice_policy.hpp"

namespace velunor::ffi::notifier {

using features::notices::NoticePermission;

// One request of the policy to the notifier, pending until it is answered or
// released. It holds the policy weakly: an answer after the policy is gone
// is dropped. Either way it counts off the outstanding replies once.
class Step {
 public:
  Step(std::weak_ptr<Policy> policy, std::shared_ptr<Outstanding> outstanding, PendingNotice notice);
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  // Released unanswered: the notice is dropped without telling the model.
  ~Step();

  // The first answer takes the notice and hands the input made from it to
  // the policy; later answers do nothing.
  template <typename MakeInput>
  void answer(MakeInput make_input) {
    auto notice = take();
    if (!notice) return;
    if (auto policy = policy_.lock()) policy->send(make_input(std::move(*notice)));
  }
  bool is_due() const;
  bool is_answered() const;

 private:
  std::optional<PendingNotice> take();

  std::weak_ptr<Policy> policy_;
  std::shared_ptr<Outstanding> outstanding_;
  mutable std::mutex mutex_;
  std::optional<PendingNotice> notice_;
};

// The reply objects handed to the shell's notifier. Each prints its type
// name and whether it was answered.

class NoticePermissionReply final : public generated::NoticePermissionReply {
 public:
  NoticePermissionReply(std::weak_ptr<Policy> policy, std::shared_ptr<Outstanding> outstanding, PendingNotice notice)
      : step_(std::move(policy), std::move(outstanding), std::move(notice)) {}
  void finish(const NoticePermission& permission);
  friend std::ostream& operator<<(std::ostream& out, const NoticePermissionReply& reply);

 private:
  Step step_;
};

class NoticeGrantReply final : public generated::NoticeGrantReply {
 public:
  NoticeGrantReply(std::weak_ptr<Policy> policy, std::shared_ptr<Outstanding> outstanding, PendingNotice notice)
      : step_(std::move(policy), std::move(outstanding), std::move(notice)) {}
  void finish(bool granted);
  bool is_due();
  friend std::ostream& operator<<(std::ostream& out, const NoticeGrantReply& reply);

 private:
  Step step_;
};

class NoticePostReply final : public generated::NoticePostReply {
 public:
  NoticePostReply(std::weak_ptr<Policy> policy, std::shared_ptr<Outstanding> outstanding, PendingNotice notice)
      : step_(std::move(policy), std::move(outstanding), std::move(notice)) {}
  void finish();
  bool is_due();
  friend std::ostream& operator<<(std::ostream& out, const NoticePostReply& reply);

 private:
  Step step_;
};

}  // namespace velunor::ffi::notifier
