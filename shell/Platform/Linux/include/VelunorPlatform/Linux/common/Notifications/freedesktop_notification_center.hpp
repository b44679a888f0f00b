#pragma once

#include <memory>

#include "VelunorPlatform/Notifications/user_notifications.hpp"

namespace VelunorPlatform::Linux {

// The user notification centre over the desktop's notification server
// (org.freedesktop.Notifications on the session bus). A request is shown at
// once; posting an identifier again replaces its notice in place, and
// withdrawing closes it. A click on a notice reaches the delegate as the
// default action, on the main thread. Linux asks the user nothing before an
// application posts: authorisation is granted whenever a server answers,
// and denied when none runs (a request then fails as not allowed). Every
// call is asynchronous with a time-out; completions run on the main thread,
// whose GLib context carries the bus. Main thread.
class FreedesktopNotificationCenter final : public UserNotificationCenter {
 public:
  // The code of an add that no server took.
  static constexpr std::int64_t notAllowedCode = 1;

  FreedesktopNotificationCenter();
  ~FreedesktopNotificationCenter() override;
  FreedesktopNotificationCenter(const FreedesktopNotificationCenter&) = delete;
  FreedesktopNotificationCenter& operator=(const FreedesktopNotificationCenter&) = delete;

  void authorizationStatus(std::function<void(std::int64_t status)> completion) override;
  void requestAuthorization(std::uint64_t options,
                            std::function<void(bool granted, std::optional<NotificationError>)> completion) override;
  void add(NotificationRequest request, std::function<void(std::optional<NotificationError>)> completion) override;
  void removePendingRequests(const std::vector<std::string>& identifiers) override;
  void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;
  void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
