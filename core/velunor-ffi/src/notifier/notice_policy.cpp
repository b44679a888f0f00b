#include "velunor/ffi/notifier/notice_policy.hpp"

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/ffi/notifier/notice_replies.hpp"

namespace velunor::ffi::notifier {

using features::notices::NoticeEffect;

Policy::Policy(std::shared_ptr<generated::Notifier> notifier) : notifier_(std::move(notifier)) {}

void Policy::send(const NoticeInput& input) {
  std::vector<NoticeEffect> effects;
  {
    std::lock_guard lock(mutex_);
    effects = model_.reduce(input);
  }
  for (const auto& effect : effects) {
    std::visit(
        [this](const auto& held) {
          using E = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<E, NoticeEffect::askPermission>) {
            notifier_->authorization(
                std::make_shared<NoticePermissionReply>(weak_from_this(), outstanding_, held.notice));
          } else if constexpr (std::is_same_v<E, NoticeEffect::requestGrant>) {
            notifier_->request_authorization(
                std::make_shared<NoticeGrantReply>(weak_from_this(), outstanding_, held.notice));
          } else if constexpr (std::is_same_v<E, NoticeEffect::post>) {
            notifier_->post(held.notice.content,
                            std::make_shared<NoticePostReply>(weak_from_this(), outstanding_, held.notice));
          } else if constexpr (std::is_same_v<E, NoticeEffect::withdraw>) {
            notifier_->withdraw(held.kind);
          } else {
            static_assert(std::is_same_v<E, NoticeEffect::openAccessibilitySettings>);
            notifier_->open_accessibility_settings();
          }
        },
        effect.value);
  }
}

bool Policy::is_current(const PendingNotice& notice) const {
  std::lock_guard lock(mutex_);
  return model_.is_current(notice);
}

std::shared_ptr<NoticePolicy> NoticePolicy::make(std::shared_ptr<generated::Notifier> notifier) {
  return std::make_shared<NoticePolicy>(std::make_shared<Policy>(std::move(notifier)));
}

void NoticePolicy::registration_changed(bool untrusted, bool setup_completed) {
  policy_->send({NoticeInput::registrationChanged{untrusted, setup_completed}});
}

void NoticePolicy::update_changed(const NoticeUpdate& update, bool setup_completed) {
  policy_->send({NoticeInput::updateChanged{update, setup_completed}});
}

void NoticePolicy::opened(SystemNotice notice) { policy_->send({NoticeInput::opened{notice}}); }

}  // namespace velunor::ffi::notifier
