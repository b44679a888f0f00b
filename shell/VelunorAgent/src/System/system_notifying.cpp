#include "VelunorAgent/System/system_notifying.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

namespace VelunorAgent {

namespace asio = boost::asio;
namespace Platform = VelunorPlatform;
namespace Status = VelunorPlatform::NotificationAuthorizationStatus;

std::string_view rawValue(SystemNotificationID id) noexcept {
  switch (id) {
    case SystemNotificationID::accessibilityLost:
      return "velunor.notice.accessibilityLost";
    case SystemNotificationID::updateReady:
      return "notice.updateReady";
  }
  return {};
}

std::optional<SystemNotificationID> systemNotificationID(std::string_view raw) noexcept {
  for (const auto id : allSystemNotificationIDs)
    if (rawValue(id) == raw) return id;
  return std::nullopt;
}

NotificationAuthorization notificationAuthorization(std::int64_t platformStatus) noexcept {
  switch (platformStatus) {
    case Status::notDetermined:
      return NotificationAuthorization::notDetermined;
    case Status::authorized:
    case Status::provisional:
      return NotificationAuthorization::authorized;
    default:
      return NotificationAuthorization::denied;
  }
}

namespace {

// Starts the centre's call on the main thread and suspends until its
// completion, which may run on any thread, hands back its value; the
// awaiting coroutine resumes on its own executor. `start` must capture
// nothing that owns memory: the compiler may destroy the temporaries of an
// awaited expression twice.
template <typename T, typename Start>
asio::awaitable<T> onMain(Platform::MainQueue& queue, Start start) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(T)>(
      [&queue, start = std::move(start)](auto handler) mutable {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        queue.post([shared, start = std::move(start)]() mutable {
          start([shared](T value) {
            auto work = std::move(*shared);
            auto executor = asio::get_associated_executor(work);
            asio::dispatch(executor, [work = std::move(work), value = std::move(value)]() mutable {
              std::move(work)(std::move(value));
            });
          });
        });
      },
      asio::use_awaitable);
}

}  // namespace

void CenterDelegate::willPresent(const Platform::NotificationRequest&, std::function<void(std::uint64_t)> completion) {
  namespace Option = Platform::NotificationPresentationOption;
  queue_->post([completion = std::move(completion)] { completion(Option::banner | Option::list); });
}

void CenterDelegate::didReceive(const Platform::NotificationResponse& response, std::function<void()> completion) {
  queue_->post([self = shared_from_this(), response, completion = std::move(completion)] {
    const auto id = systemNotificationID(response.request.identifier);
    if (response.actionIdentifier == Platform::NotificationAction::defaultAction && id && self->onOpen)
      self->onOpen(*id);
    completion();
  });
}

UserNotificationCenterNotifier::UserNotificationCenterNotifier(Platform::UserNotificationCenter& center,
                                                               Platform::MainQueue& queue)
    : center_(&center), queue_(&queue), delegate_(std::make_shared<CenterDelegate>(queue)) {}

std::shared_ptr<UserNotificationCenterNotifier> UserNotificationCenterNotifier::create(
    Platform::UserNotificationCenter& center, Platform::MainQueue& queue) {
  auto notifier = std::make_shared<UserNotificationCenterNotifier>(center, queue);
  notifier->delegate_->onOpen = [weak = std::weak_ptr(notifier)](SystemNotificationID id) {
    if (const auto live = weak.lock(); live && live->onOpen_) live->onOpen_(id);
  };
  center.setDelegate(notifier->delegate_);
  return notifier;
}

asio::awaitable<NotificationAuthorization> UserNotificationCenterNotifier::authorization() {
  auto* center = center_;
  const auto status = co_await onMain<std::int64_t>(
      *queue_, [center](std::function<void(std::int64_t)> reply) { center->authorizationStatus(std::move(reply)); });
  co_return notificationAuthorization(status);
}

asio::awaitable<bool> UserNotificationCenterNotifier::requestAuthorization() {
  auto* center = center_;
  co_return co_await onMain<bool>(*queue_, [center](std::function<void(bool)> reply) {
    center->requestAuthorization(
        Platform::NotificationAuthorizationOption::alert,
        [reply = std::move(reply)](bool granted, std::optional<Platform::NotificationError> error) {
          reply(granted && !error);
        });
  });
}

asio::awaitable<void> UserNotificationCenterNotifier::post(SystemNotificationContent content) {
  // The request stays in this frame: what the centre's call captures in
  // the awaited expression is only pointers.
  const Platform::NotificationRequest request{std::string(rawValue(content.id)),
                                              {std::move(content.title), std::move(content.body), false, std::nullopt}};
  auto* center = center_;
  const auto* pending = &request;
  // The centre's error is dropped: a notice that cannot be shown is not
  // the caller's failure.
  co_await onMain<bool>(*queue_, [center, pending](std::function<void(bool)> reply) {
    center->add(*pending, [reply = std::move(reply)](std::optional<Platform::NotificationError>) { reply(true); });
  });
}

void UserNotificationCenterNotifier::withdraw(SystemNotificationID id) {
  const std::vector<std::string> identifiers{std::string(rawValue(id))};
  center_->removePendingRequests(identifiers);
  center_->removeDeliveredNotifications(identifiers);
}

}  // namespace VelunorAgent
