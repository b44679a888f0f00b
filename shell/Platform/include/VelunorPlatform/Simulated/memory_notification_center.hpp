#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "VelunorPlatform/Notifications/user_notifications.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform::Simulated {

// The user notification centre, kept in memory. Its completions run on the
// queue's background threads, as the platform's arrive on threads of its
// own. A request replaces every notice of its identifier, pending or
// delivered; it is delivered at once unless delivery is held. The user's
// answers reach the delegate on the thread that gives them.
class MemoryNotificationCenter final : public UserNotificationCenter {
 public:
  explicit MemoryNotificationCenter(MainQueue& queue) noexcept : queue_(&queue) {}

  void authorizationStatus(std::function<void(std::int64_t status)> completion) override;
  void requestAuthorization(std::uint64_t options,
                            std::function<void(bool granted, std::optional<NotificationError>)> completion) override;
  void add(NotificationRequest request, std::function<void(std::optional<NotificationError>)> completion) override;
  void removePendingRequests(const std::vector<std::string>& identifiers) override;
  void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;
  void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;

  // The settings.
  void setAuthorizationStatus(std::int64_t status);
  // How the next requests for authorisation are answered.
  void answerRequestsWith(bool granted, std::optional<NotificationError> error = std::nullopt);
  // The options of every authorisation request so far.
  std::vector<std::uint64_t> requestedOptions() const;
  // Adding fails with that error from now on; nothing lets it succeed.
  void failAdds(std::optional<NotificationError> error);
  // Added requests stay pending until delivered.
  void holdDelivery(bool hold);
  void deliverPending();

  std::vector<NotificationRequest> pending() const;
  std::vector<NotificationRequest> delivered() const;
  // Whether a delegate is set and still alive.
  bool hasDelegate() const;

  // The user acts on a notice: the delegate, when one is alive, receives
  // the response on the calling thread, with `finished` as its completion.
  // Answers whether a delegate received it.
  bool respond(NotificationResponse response, std::function<void()> finished);
  // The centre asks the delegate how to show the request while the
  // application is in front; the delegate answers through `answer`.
  bool presentation(const NotificationRequest& request, std::function<void(std::uint64_t options)> answer);

 private:
  std::shared_ptr<UserNotificationCenterDelegate> delegate() const;

  MainQueue* queue_;
  mutable std::mutex mutex_;
  std::int64_t status_ = NotificationAuthorizationStatus::notDetermined;
  bool granted_ = false;
  std::optional<NotificationError> requestError_;
  std::vector<std::uint64_t> requested_;
  std::optional<NotificationError> addError_;
  bool hold_ = false;
  std::vector<NotificationRequest> pending_;
  std::vector<NotificationRequest> delivered_;
  std::weak_ptr<UserNotificationCenterDelegate> delegate_;
};

}  // namespace VelunorPlatform::Simulated
