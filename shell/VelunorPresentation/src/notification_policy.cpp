#include "VelunorPresentation/notification_policy.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <utility>

#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorPresentation {
namespace {

namespace asio = boost::asio;
using VelunorAgent::NotificationAuthorization;
using VelunorAgent::SystemNotificationID;
using VelunorCore::NoticePermission;
using VelunorCore::SystemNotice;

SystemNotificationID notificationID(SystemNotice notice) {
  return notice == SystemNotice::updateReady ? SystemNotificationID::updateReady
                                             : SystemNotificationID::accessibilityLost;
}

SystemNotice systemNotice(SystemNotificationID id) {
  return id == SystemNotificationID::updateReady ? SystemNotice::updateReady : SystemNotice::accessibilityLost;
}

NoticePermission permission(NotificationAuthorization authorization) {
  switch (authorization) {
    case NotificationAuthorization::notDetermined:
      return NoticePermission::notDetermined;
    case NotificationAuthorization::authorized:
      return NoticePermission::authorized;
    case NotificationAuthorization::denied:
      break;
  }
  return NoticePermission::denied;
}

// The core's notifier over the system notices. The core calls it from inside
// the shell's own calls on the main thread; the three that wait for the
// notification service start a main-thread task and return at once, and
// answer through their reply. A task's awaited calls are made into locals
// first: no temporary lives across a suspension.
class NotifierPort final : public VelunorCore::Notifier {
 public:
  NotifierPort(VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorAgent::SystemNotifying> notifier,
               std::shared_ptr<VelunorAgent::SystemSettingsOpener> settings)
      : main_(&main), notifier_(std::move(notifier)), settings_(std::move(settings)) {}

  void authorization(const std::shared_ptr<VelunorCore::NoticePermissionReply>& reply) override {
    start(answerAuthorization(notifier_, reply));
  }
  void requestAuthorization(const std::shared_ptr<VelunorCore::NoticeGrantReply>& reply) override {
    start(answerGrant(notifier_, reply));
  }
  void post(const VelunorCore::SystemNoticeContent& content,
            const std::shared_ptr<VelunorCore::NoticePostReply>& reply) override {
    start(answerPost(notifier_, {notificationID(content.notice), content.title, content.body}, reply));
  }
  void withdraw(const SystemNotice& notice) override { notifier_->withdraw(notificationID(notice)); }
  void openAccessibilitySettings() override { (void)settings_->open(VelunorAgent::SystemSettingsPane::accessibility); }

 private:
  // Posted rather than spawned here, so the task never runs inside the
  // core's call, even where the main executor would run it inline.
  void start(asio::awaitable<void> task) {
    main_->post([main = main_, task = std::move(task)]() mutable {
      asio::co_spawn(VelunorPlatform::mainExecutor(*main), std::move(task), asio::detached);
    });
  }

  static asio::awaitable<void> answerAuthorization(std::shared_ptr<VelunorAgent::SystemNotifying> notifier,
                                                   std::shared_ptr<VelunorCore::NoticePermissionReply> reply) {
    auto asking = notifier->authorization();
    const auto authorization = co_await std::move(asking);
    reply->finish(permission(authorization));
  }

  // A grant that is no longer due is abandoned unanswered: the core has
  // moved on and asks again when it needs to.
  static asio::awaitable<void> answerGrant(std::shared_ptr<VelunorAgent::SystemNotifying> notifier,
                                           std::shared_ptr<VelunorCore::NoticeGrantReply> reply) {
    if (!reply->isDue()) co_return;
    auto asking = notifier->requestAuthorization();
    const bool granted = co_await std::move(asking);
    reply->finish(granted);
  }

  // A post that is no longer due is not shown, but still finished, so the
  // core can go on with what came after it.
  static asio::awaitable<void> answerPost(std::shared_ptr<VelunorAgent::SystemNotifying> notifier,
                                          VelunorAgent::SystemNotificationContent content,
                                          std::shared_ptr<VelunorCore::NoticePostReply> reply) {
    if (reply->isDue()) {
      auto posting = notifier->post(std::move(content));
      co_await std::move(posting);
    }
    reply->finish();
  }

  VelunorPlatform::MainQueue* main_;
  std::shared_ptr<VelunorAgent::SystemNotifying> notifier_;
  std::shared_ptr<VelunorAgent::SystemSettingsOpener> settings_;
};

}  // namespace

std::shared_ptr<NotificationPolicy> NotificationPolicy::make(
    VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorAgent::SystemNotifying> notifier,
    std::shared_ptr<VelunorAgent::SystemSettingsOpener> settings) {
  auto port = std::make_shared<NotifierPort>(main, notifier, std::move(settings));
  auto made = std::make_shared<NotificationPolicy>(Private{}, VelunorCore::NoticePolicy::new_(port));
  notifier->setOnOpen([weak = made->weak_from_this()](SystemNotificationID id) {
    if (const auto policy = weak.lock()) policy->policy_->opened(systemNotice(id));
  });
  return made;
}

void NotificationPolicy::updateChanged(const VelunorShellSupport::UpdateState& state, bool setupCompleted) const {
  policy_->updateChanged(noticeUpdate(state), setupCompleted);
}

VelunorCore::NoticeUpdate noticeUpdate(const VelunorShellSupport::UpdateState& state) {
  using State = VelunorShellSupport::UpdateState;
  using Update = VelunorCore::NoticeUpdate;
  if (const auto* ready = std::get_if<State::ready>(&state.value)) {
    return Update{Update::ready{ready->version.shortVersion, ready->summary}};
  }
  if (std::holds_alternative<State::failed>(state.value)) return Update{Update::failed{}};
  return Update{Update::other{}};
}

}  // namespace VelunorPresentation
