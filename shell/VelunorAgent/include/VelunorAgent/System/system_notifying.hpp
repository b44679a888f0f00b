#pragma once

#include <boost/asio/awaitable.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Notifications/user_notifications.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent {

// The kinds of system notice, each posted under its fixed identifier, so
// that posting a kind again replaces its earlier notice.
enum class SystemNotificationID : std::uint8_t { accessibilityLost, updateReady };

inline constexpr std::array<SystemNotificationID, 2> allSystemNotificationIDs{SystemNotificationID::accessibilityLost,
                                                                              SystemNotificationID::updateReady};

// The kind's request identifier. The update notice's identifier lacks the
// prefix of the other: notices already delivered by earlier versions carry
// it, and only the same identifier replaces or withdraws them.
std::string_view rawValue(SystemNotificationID id) noexcept;
// The kind of a request identifier; nothing for any other text.
std::optional<SystemNotificationID> systemNotificationID(std::string_view rawValue) noexcept;

struct SystemNotificationContent {
  SystemNotificationID id = SystemNotificationID::accessibilityLost;
  std::string title;
  std::string body;
  friend bool operator==(const SystemNotificationContent&, const SystemNotificationContent&) = default;
};

enum class NotificationAuthorization : std::uint8_t { notDetermined, denied, authorized };

// The platform's authorisation status as the agent names it: a provisional
// grant is a grant; an ephemeral one, or a status it does not know, is not.
NotificationAuthorization notificationAuthorization(std::int64_t platformStatus) noexcept;

// The system notices: their authorisation, posting and withdrawing them,
// and the user's opening of one.
class SystemNotifying {
 public:
  using OpenHandler = std::function<void(SystemNotificationID)>;

  virtual ~SystemNotifying() = default;
  // Called on the main thread with the kind of a notice the user opened.
  virtual const OpenHandler& onOpen() const = 0;
  virtual void setOnOpen(OpenHandler handler) = 0;
  virtual boost::asio::awaitable<NotificationAuthorization> authorization() = 0;
  // Whether alerts were granted; a refusal or a failure answers false.
  virtual boost::asio::awaitable<bool> requestAuthorization() = 0;
  // Never fails: a notice the centre refuses is dropped.
  virtual boost::asio::awaitable<void> post(SystemNotificationContent content) = 0;
  // Main thread.
  virtual void withdraw(SystemNotificationID id) = 0;
};

// The notification centre's delegate: notices show as banners and stay in
// the list also while the application is in front; a click on a notice of
// a known kind reaches onOpen on the main thread. Its calls may arrive on
// any thread; each answers from a task on the main thread.
class CenterDelegate final : public VelunorPlatform::UserNotificationCenterDelegate,
                             public std::enable_shared_from_this<CenterDelegate> {
 public:
  explicit CenterDelegate(VelunorPlatform::MainQueue& queue) noexcept : queue_(&queue) {}

  void willPresent(const VelunorPlatform::NotificationRequest& request,
                   std::function<void(std::uint64_t options)> completion) override;
  void didReceive(const VelunorPlatform::NotificationResponse& response, std::function<void()> completion) override;

  // Set once at creation, read on the main thread.
  SystemNotifying::OpenHandler onOpen;

 private:
  VelunorPlatform::MainQueue* queue_;
};

// The notices through the user notification centre. The notifier keeps its
// delegate (the centre holds it only weakly); the delegate holds the
// notifier weakly.
class UserNotificationCenterNotifier final : public SystemNotifying,
                                             public std::enable_shared_from_this<UserNotificationCenterNotifier> {
 public:
  // Makes the notifier's delegate the centre's delegate.
  static std::shared_ptr<UserNotificationCenterNotifier> create(VelunorPlatform::UserNotificationCenter& center,
                                                                VelunorPlatform::MainQueue& queue);

  const OpenHandler& onOpen() const override { return onOpen_; }
  void setOnOpen(OpenHandler handler) override { onOpen_ = std::move(handler); }
  boost::asio::awaitable<NotificationAuthorization> authorization() override;
  boost::asio::awaitable<bool> requestAuthorization() override;
  boost::asio::awaitable<void> post(SystemNotificationContent content) override;
  void withdraw(SystemNotificationID id) override;

  UserNotificationCenterNotifier(VelunorPlatform::UserNotificationCenter& center, VelunorPlatform::MainQueue& queue);

 private:
  VelunorPlatform::UserNotificationCenter* center_;
  VelunorPlatform::MainQueue* queue_;
  OpenHandler onOpen_;
  std::shared_ptr<CenterDelegate> delegate_;
};

}  // namespace VelunorAgent
