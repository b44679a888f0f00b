#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform {

// The authorisation statuses of the notification settings.
namespace NotificationAuthorizationStatus {
inline constexpr std::int64_t notDetermined = 0;
inline constexpr std::int64_t denied = 1;
inline constexpr std::int64_t authorized = 2;
inline constexpr std::int64_t provisional = 3;
inline constexpr std::int64_t ephemeral = 4;
}  // namespace NotificationAuthorizationStatus

// What an authorisation request asks for (a mask).
namespace NotificationAuthorizationOption {
inline constexpr std::uint64_t badge = 1;
inline constexpr std::uint64_t sound = 2;
inline constexpr std::uint64_t alert = 4;
}  // namespace NotificationAuthorizationOption

// How a notice is shown while its application is in front (a mask).
namespace NotificationPresentationOption {
inline constexpr std::uint64_t badge = 1;
inline constexpr std::uint64_t sound = 2;
inline constexpr std::uint64_t list = 8;
inline constexpr std::uint64_t banner = 16;
}  // namespace NotificationPresentationOption

// The actions a response reports.
namespace NotificationAction {
// A click on the notice itself.
inline constexpr std::string_view defaultAction = "notification.action.default";
inline constexpr std::string_view dismissAction = "notification.action.dismiss";
}  // namespace NotificationAction

struct NotificationContent {
  std::string title;
  std::string body;
  bool sound = false;
  std::optional<std::int64_t> badge;
  friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

// A request without a trigger is delivered at once.
struct NotificationRequest {
  std::string identifier;
  NotificationContent content;
  friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

struct NotificationError {
  std::int64_t code = 0;
};

struct NotificationResponse {
  std::string actionIdentifier;
  NotificationRequest request;
};

// The centre's delegate. Its calls may arrive on any thread; each must call
// its completion once.
class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  virtual void willPresent(const NotificationRequest& request,
                           std::function<void(std::uint64_t options)> completion) = 0;
  virtual void didReceive(const NotificationResponse& response, std::function<void()> completion) = 0;
};

// The user notification centre of this application. Completions may run on
// any thread.
class UserNotificationCenter {
 public:
  virtual ~UserNotificationCenter() = default;

  virtual void authorizationStatus(std::function<void(std::int64_t status)> completion) = 0;
  virtual void requestAuthorization(std::uint64_t options,
                                    std::function<void(bool granted, std::optional<NotificationError>)> completion) = 0;
  virtual void add(NotificationRequest request, std::function<void(std::optional<NotificationError>)> completion) = 0;
  virtual void removePendingRequests(const std::vector<std::string>& identifiers) = 0;
  virtual void removeDeliveredNotifications(const std::vector<std::string>& identifiers) = 0;
  // The centre holds its delegate weakly.
  virtual void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) = 0;
};

}  // namespace VelunorPlatform
