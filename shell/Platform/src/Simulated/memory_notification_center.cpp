#include "VelunorPlatform/Simulated/memory_notification_center.hpp"

#include <algorithm>
#include <utility>

namespace VelunorPlatform::Simulated {

namespace {

void removeAll(std::vector<NotificationRequest>& list, const std::vector<std::string>& identifiers) {
  std::erase_if(list, [&](const NotificationRequest& request) {
    return std::ranges::find(identifiers, request.identifier) != identifiers.end();
  });
}

}  // namespace

void MemoryNotificationCenter::authorizationStatus(std::function<void(std::int64_t status)> completion) {
  std::int64_t status = 0;
  {
    std::lock_guard lock(mutex_);
    status = status_;
  }
  queue_->postBackground([completion = std::move(completion), status] { completion(status); });
}

void MemoryNotificationCenter::requestAuthorization(
    std::uint64_t options, std::function<void(bool granted, std::optional<NotificationError>)> completion) {
  bool granted = false;
  std::optional<NotificationError> error;
  {
    std::lock_guard lock(mutex_);
    requested_.push_back(options);
    granted = granted_ && !requestError_;
    error = requestError_;
    if (!error)
      status_ = granted ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
  }
  queue_->postBackground([completion = std::move(completion), granted, error] { completion(granted, error); });
}

void MemoryNotificationCenter::add(NotificationRequest request,
                                   std::function<void(std::optional<NotificationError>)> completion) {
  std::optional<NotificationError> error;
  {
    std::lock_guard lock(mutex_);
    error = addError_;
    if (!error) {
      removeAll(pending_, {request.identifier});
      removeAll(delivered_, {request.identifier});
      (hold_ ? pending_ : delivered_).push_back(std::move(request));
    }
  }
  queue_->postBackground([completion = std::move(completion), error] { completion(error); });
}

void MemoryNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers) {
  std::lock_guard lock(mutex_);
  removeAll(pending_, identifiers);
}

void MemoryNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
  std::lock_guard lock(mutex_);
  removeAll(delivered_, identifiers);
}

void MemoryNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void MemoryNotificationCenter::setAuthorizationStatus(std::int64_t status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void MemoryNotificationCenter::answerRequestsWith(bool granted, std::optional<NotificationError> error) {
  std::lock_guard lock(mutex_);
  granted_ = granted;
  requestError_ = error;
}

std::vector<std::uint64_t> MemoryNotificationCenter::requestedOptions() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void MemoryNotificationCenter::failAdds(std::optional<NotificationError> error) {
  std::lock_guard lock(mutex_);
  addError_ = error;
}

void MemoryNotificationCenter::holdDelivery(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

void MemoryNotificationCenter::deliverPending() {
  std::lock_guard lock(mutex_);
  for (auto& request : pending_) delivered_.push_back(std::move(request));
  pending_.clear();
}

std::vector<NotificationRequest> MemoryNotificationCenter::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::vector<NotificationRequest> MemoryNotificationCenter::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

bool MemoryNotificationCenter::hasDelegate() const { return delegate() != nullptr; }

std::shared_ptr<UserNotificationCenterDelegate> MemoryNotificationCenter::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

bool MemoryNotificationCenter::respond(NotificationResponse response, std::function<void()> finished) {
  const auto target = delegate();
  if (!target) return false;
  target->didReceive(response, std::move(finished));
  return true;
}

bool MemoryNotificationCenter::presentation(const NotificationRequest& request,
                                            std::function<void(std::uint64_t options)> answer) {
  const auto target = delegate();
  if (!target) return false;
  target->willPresent(request, std::move(answer));
  return true;
}

}  // namespace VelunorPlatform::Simulated
