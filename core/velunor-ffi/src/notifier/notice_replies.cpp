#include "velunor/ffi/notifier/notice_replies.hpp"

#include <string_view>
#include <utility>

namespace velunor::ffi::notifier {

namespace {

std::ostream& describe(std::ostream& out, std::string_view type, const Step& step) {
  return out << type << " { answered: " << (step.is_answered() ? "true" : "false") << " }";
}

}  // namespace

Step::Step(std::weak_ptr<Policy> policy, std::shared_ptr<Outstanding> outstanding, PendingNotice notice)
    : policy_(std::move(policy)), outstanding_(std::move(outstanding)), notice_(std::move(notice)) {
  outstanding_->fetch_add(1);
}

Step::~Step() { static_cast<void>(take()); }

std::optional<PendingNotice> Step::take() {
  std::optional<PendingNotice> notice;
  {
    std::lock_guard lock(mutex_);
    notice.swap(notice_);
  }
  if (notice) outstanding_->fetch_sub(1);
  return notice;
}

bool Step::is_due() const {
  // Taken before the lock, so that if this is the policy's last holder it
  // goes (and lets go of the shell's notifier) after the lock is released.
  const auto policy = policy_.lock();
  if (!policy) return false;
  std::lock_guard lock(mutex_);
  return notice_ && policy->is_current(*notice_);
}

bool Step::is_answered() const {
  std::lock_guard lock(mutex_);
  return !notice_.has_value();
}

void NoticePermissionReply::finish(const NoticePermission& permission) {
  step_.answer([&](PendingNotice notice) {
    return NoticeInput{NoticeInput::permissionAnswered{permission, std::move(notice)}};
  });
}
std::ostream& operator<<(std::ostream& out, const NoticePermissionReply& reply) {
  return describe(out, "NoticePermissionReply", reply.step_);
}

void NoticeGrantReply::finish(bool granted) {
  step_.answer([&](PendingNotice notice) {
    return NoticeInput{NoticeInput::grantAnswered{granted, std::move(notice)}};
  });
}
bool NoticeGrantReply::is_due() { return step_.is_due(); }
std::ostream& operator<<(std::ostream& out, const NoticeGrantReply& reply) {
  return describe(out, "NoticeGrantReply", reply.step_);
}

void NoticePostReply::finish() {
  step_.answer([](PendingNotice notice) { return NoticeInput{NoticeInput::postAnswered{std::move(notice)}}; });
}
bool NoticePostReply::is_due() { return step_.is_due(); }
std::ostream& operator<<(std::ostream& out, const NoticePostReply& reply) {
  return describe(out, "NoticePostReply", reply.step_);
}

}  // namespace velunor::ffi::notifier
