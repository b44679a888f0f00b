#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>

#include "velunor/features/notices/notice_model.hpp"
#include "velunor/features/notices/system_notice.hpp"
#include "velunor/ffi/generated/notices.hpp"

namespace velunor::ffi::notifier {

using features::notices::NoticeInput;
using features::notices::NoticeUpdate;
using features::notices::PendingNotice;
using features::notices::SystemNotice;

// How many replies the policy handed out are neither answered nor released;
// shared with the replies, which may outlive the policy.
using Outstanding = std::atomic<std::size_t>;

// The notice model behind its lock and the shell's notifier that carries out
// its effects. The lock is held only while the model runs, never while the
// notifier is called: a shell may answer inside the call, and that answer
// runs send again, nested in the first.
class Policy : public std::enable_shared_from_this<Policy> {
 public:
  explicit Policy(std::shared_ptr<generated::Notifier> notifier);
  Policy(const Policy&) = delete;
  Policy& operator=(const Policy&) = delete;

  // Folds the input into the model, then carries out its effects in order.
  void send(const NoticeInput& input);
  // Whether the notice still belongs to its kind's current generation.
  bool is_current(const PendingNotice& notice) const;
  bool settled() const noexcept { return outstanding_->load() == 0; }

 private:
  std::shared_ptr<generated::Notifier> notifier_;
  std::shared_ptr<Outstanding> outstanding_ = std::make_shared<Outstanding>(0);
  mutable std::mutex mutex_;
  features::notices::NoticeModel model_;
};

// The object the shell reports to: registration, update and opened notices.
class NoticePolicy {
 public:
  static std::shared_ptr<NoticePolicy> make(std::shared_ptr<generated::Notifier> notifier);

  explicit NoticePolicy(std::shared_ptr<Policy> policy) : policy_(std::move(policy)) {}

  void registration_changed(bool untrusted, bool setup_completed);
  void update_changed(const NoticeUpdate& update, bool setup_completed);
  void opened(SystemNotice notice);
  // True once every reply handed out is answered or released.
  bool settled() const noexcept { return policy_->settled(); }

  friend std::ostream& operator<<(std::ostream& out, const NoticePolicy& policy) {
    return out << "NoticePolicy { settled: " << (policy.settled() ? "true" : "false") << " }";
  }

 private:
  std::shared_ptr<Policy> policy_;
};

}  // namespace velunor::ffi::notifier
