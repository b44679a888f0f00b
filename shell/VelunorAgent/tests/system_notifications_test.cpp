// The system notices through the user notification centre: authorisation,
// posting by fixed identifier, withdrawal and the user's opening of one.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorPlatform/Simulated/memory_notification_center.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorAgent::testing::system_notifications_test {

namespace Platform = VelunorPlatform;
namespace Status = VelunorPlatform::NotificationAuthorizationStatus;
using Platform::NotificationRequest;
using Platform::NotificationResponse;

TEST(SystemNotificationID, EachKindHasItsFixedIdentifier) {
  EXPECT_EQ(rawValue(SystemNotificationID::accessibilityLost), "velunor.notice.accessibilityLost");
  EXPECT_EQ(rawValue(SystemNotificationID::updateReady), "notice.updateReady");
  for (const auto id : allSystemNotificationIDs) EXPECT_EQ(systemNotificationID(rawValue(id)), id);
  for (const auto* foreign : {"velunor.notice.updateReady", "notice.accessibilityLost", "", "other"})
    EXPECT_EQ(systemNotificationID(foreign), std::nullopt) << foreign;
}

class Notices : public ::testing::Test {
 protected:
  Notices() { queue_.poll(); }

  // Runs the coroutine on the main thread until it answers.
  template <typename T>
  T await(boost::asio::awaitable<T> work) {
    std::optional<T> answer;
    boost::asio::co_spawn(Platform::mainExecutor(queue_), std::move(work), [&](std::exception_ptr error, T value) {
      EXPECT_FALSE(error);
      answer = std::move(value);
      queue_.stop();
    });
    queue_.run();
    return *answer;
  }
  void await(boost::asio::awaitable<void> work) {
    boost::asio::co_spawn(Platform::mainExecutor(queue_), std::move(work), [&](std::exception_ptr error) {
      EXPECT_FALSE(error);
      queue_.stop();
    });
    queue_.run();
  }
  // The user acts on a notice from a thread of the platform's; the queue
  // runs until the delegate has finished with the response.
  void respond(std::string action, std::string identifier) {
    NotificationResponse response{std::move(action), {std::move(identifier), {"title", "body", false, std::nullopt}}};
    std::thread platform([&] { EXPECT_TRUE(center_.respond(response, [this] { queue_.stop(); })); });
    queue_.run();
    platform.join();
  }
  void post(SystemNotificationID id, std::string title, std::string body) {
    await(notifier_->post({id, std::move(title), std::move(body)}));
  }
  std::vector<std::string> identifiers(const std::vector<NotificationRequest>& requests) {
    std::vector<std::string> list;
    for (const auto& request : requests) list.push_back(request.identifier);
    return list;
  }

  Platform::MainQueue queue_;
  Platform::Simulated::MemoryNotificationCenter center_{queue_};
  std::shared_ptr<UserNotificationCenterNotifier> notifier_ = UserNotificationCenterNotifier::create(center_, queue_);
  std::vector<SystemNotificationID> opened_;
};

TEST_F(Notices, AuthorizationIsReadAfreshAndProvisionalCountsAsGranted) {
  const struct {
    std::int64_t platform;
    NotificationAuthorization authorization;
  } cases[] = {
      {Status::notDetermined, NotificationAuthorization::notDetermined},
      {Status::denied, NotificationAuthorization::denied},
      {Status::authorized, NotificationAuthorization::authorized},
      {Status::provisional, NotificationAuthorization::authorized},
      {Status::ephemeral, NotificationAuthorization::denied},
      {9, NotificationAuthorization::denied},
  };
  for (const auto& row : cases) {
    center_.setAuthorizationStatus(row.platform);
    EXPECT_EQ(await(notifier_->authorization()), row.authorization) << row.platform;
  }
}

TEST_F(Notices, ARequestAsksForAlertsAloneAndAFailureIsARefusal) {
  const struct {
    bool granted;
    std::optional<Platform::NotificationError> error;
    bool answer;
  } cases[] = {
      {true, std::nullopt, true},
      {false, std::nullopt, false},
      {true, Platform::NotificationError{1}, false},
  };
  for (const auto& row : cases) {
    center_.answerRequestsWith(row.granted, row.error);
    EXPECT_EQ(await(notifier_->requestAuthorization()), row.answer) << row.granted;
  }
  EXPECT_EQ(center_.requestedOptions(),
            std::vector<std::uint64_t>(3, Platform::NotificationAuthorizationOption::alert));
}

TEST_F(Notices, PostingAKindAgainReplacesItsNoticeAndAFailedPostIsDropped) {
  post(SystemNotificationID::updateReady, "Velunor 2.1 is ready", "Restarts in the background.");
  post(SystemNotificationID::accessibilityLost, "lost", "again");
  post(SystemNotificationID::updateReady, "Velunor 2.2 is ready", "Restarts in the background.");
  const std::vector<NotificationRequest> expected{
      {"velunor.notice.accessibilityLost", {"lost", "again", false, std::nullopt}},
      {"notice.updateReady", {"Velunor 2.2 is ready", "Restarts in the background.", false, std::nullopt}},
  };
  EXPECT_EQ(center_.delivered(), expected);

  center_.failAdds(Platform::NotificationError{5});
  post(SystemNotificationID::updateReady, "Velunor 2.3 is ready", "");
  EXPECT_EQ(center_.delivered(), expected);
}

TEST_F(Notices, WithdrawingAKindRemovesItsPendingAndDeliveredNoticesOnly) {
  post(SystemNotificationID::updateReady, "update", "");
  for (const bool held : {false, true}) {
    center_.holdDelivery(held);
    post(SystemNotificationID::accessibilityLost, "lost", "");
    ASSERT_EQ(identifiers(held ? center_.pending() : center_.delivered()).back(), "velunor.notice.accessibilityLost");
    notifier_->withdraw(SystemNotificationID::accessibilityLost);
    EXPECT_TRUE(center_.pending().empty()) << held;
    EXPECT_EQ(identifiers(center_.delivered()), std::vector<std::string>{"notice.updateReady"}) << held;
  }
}

TEST_F(Notices, OnlyAClickOnAKnownNoticeReachesOnOpenOnTheMainThread) {
  std::vector<bool> onMain;
  notifier_->setOnOpen([&](SystemNotificationID id) {
    opened_.push_back(id);
    onMain.push_back(queue_.isMain());
  });
  const auto click = std::string(Platform::NotificationAction::defaultAction);
  const auto dismiss = std::string(Platform::NotificationAction::dismissAction);

  respond(dismiss, "notice.updateReady");
  EXPECT_TRUE(opened_.empty());
  respond(click, "notice.updateReady");
  EXPECT_EQ(opened_, std::vector{SystemNotificationID::updateReady});
  respond(click, "someone.else.notice");
  respond("reply", "velunor.notice.accessibilityLost");
  EXPECT_EQ(opened_, std::vector{SystemNotificationID::updateReady});
  respond(click, "velunor.notice.accessibilityLost");
  EXPECT_EQ(opened_, (std::vector{SystemNotificationID::updateReady, SystemNotificationID::accessibilityLost}));
  EXPECT_EQ(onMain, std::vector<bool>(2, true));

  notifier_->setOnOpen(nullptr);
  respond(click, "notice.updateReady");
  EXPECT_EQ(opened_.size(), 2U);
}

TEST_F(Notices, NoticesShowInFrontAndTheDelegateLivesWithTheNotifier) {
  std::optional<std::uint64_t> options;
  ASSERT_TRUE(center_.presentation({"notice.updateReady", {"t", "b", false, std::nullopt}}, [&](std::uint64_t value) {
    options = value;
    queue_.stop();
  }));
  queue_.run();
  namespace Option = Platform::NotificationPresentationOption;
  EXPECT_EQ(options, Option::banner | Option::list);

  EXPECT_TRUE(center_.hasDelegate());
  notifier_.reset();
  EXPECT_FALSE(center_.hasDelegate());
}

}  // namespace VelunorAgent::testing::system_notifications_test
