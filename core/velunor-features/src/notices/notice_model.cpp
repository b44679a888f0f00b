#include "velunor/features/notices/notice_model.hpp"

#include <type_traits>

namespace velunor::features::notices {

namespace {

using Effects = std::vector<NoticeEffect>;

Effects one(NoticeEffect effect) { return {std::move(effect)}; }

}  // namespace

const NoticeModel::Generations& NoticeModel::of(SystemNotice kind) const {
  return kind == SystemNotice::accessibilityLost ? accessibility_ : update_;
}

Effects NoticeModel::reduce(const NoticeInput& input) {
  return std::visit(
      [this](const auto& held) -> Effects {
        using I = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<I, NoticeInput::registrationChanged>) {
          return registration_changed(held.untrusted && held.setup_completed);
        } else if constexpr (std::is_same_v<I, NoticeInput::updateChanged>) {
          return update_changed(held.update, held.setup_completed);
        } else if constexpr (std::is_same_v<I, NoticeInput::permissionAnswered>) {
          if (held.permission == NoticePermission::notDetermined) {
            return one({NoticeEffect::requestGrant{held.notice}});
          }
          return post(held.notice, held.permission == NoticePermission::authorized);
        } else if constexpr (std::is_same_v<I, NoticeInput::grantAnswered>) {
          return post(held.notice, held.granted);
        } else if constexpr (std::is_same_v<I, NoticeInput::postAnswered>) {
          return post_answered(held.notice);
        } else {
          static_assert(std::is_same_v<I, NoticeInput::opened>);
          if (held.notice == SystemNotice::accessibilityLost) return one({NoticeEffect::openAccessibilitySettings{}});
          return {};
        }
      },
      input.value);
}

bool NoticeModel::is_current(const PendingNotice& notice) const {
  return notice.generation == of(notice.content.notice).current;
}

Effects NoticeModel::post(const PendingNotice& notice, bool allowed) const {
  if (!allowed || !is_current(notice)) return {};
  return one({NoticeEffect::post{notice}});
}

Effects NoticeModel::registration_changed(bool lost) {
  if (lost == accessibility_lost_) return {};
  accessibility_lost_ = lost;
  ++accessibility_.current;
  if (!lost) return one({NoticeEffect::withdraw{SystemNotice::accessibilityLost}});
  accessibility_.shown = accessibility_.current;
  return one({NoticeEffect::askPermission{{SystemNoticeContent::accessibility_lost(), accessibility_.current}}});
}

Effects NoticeModel::update_changed(const NoticeUpdate& update, bool setup_completed) {
  if (const auto* ready = std::get_if<NoticeUpdate::ready>(&update.value)) {
    if (!setup_completed || announced_ == ready->version) return {};
    announced_ = ready->version;
    // A newly announced version is a new situation: an answer still on its
    // way for the version announced before must no longer post.
    ++update_.current;
    update_.shown = update_.current;
    return one({NoticeEffect::askPermission{
        {SystemNoticeContent::update_ready(ready->version, ready->summary), update_.current}}});
  }
  if (std::holds_alternative<NoticeUpdate::failed>(update.value) && announced_) {
    ++update_.current;
    return one({NoticeEffect::withdraw{SystemNotice::updateReady}});
  }
  return {};
}

Effects NoticeModel::post_answered(const PendingNotice& notice) const {
  const Generations& kind = of(notice.content.notice);
  // Posted for the situation that holds, or a newer notice of the kind is
  // already on its way and replaces it: nothing to take back.
  if (notice.generation == kind.current || kind.current == kind.shown) return {};
  return one({NoticeEffect::withdraw{notice.content.notice}});
}

}  // namespace velunor::features::notices
