#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorPlatform/Linux/common/Notifications/freedesktop_notification_center.hpp"
#include "VelunorPlatform/Linux/testing/notification_server.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "accessible_lookup.hpp"
#include "bus_peer.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

class RecordingNoticeDelegate final : public UserNotificationCenterDelegate {
 public:
  void willPresent(const NotificationRequest&, std::function<void(std::uint64_t)> completion) override {
    completion(0);
  }
  void didReceive(const NotificationResponse& response, std::function<void()> completion) override {
    responses.push_back(response);
    completion();
  }
  std::vector<NotificationResponse> responses;
};

NotificationRequest noticeRequest(std::string identifier, std::string title, std::string body) {
  return {std::move(identifier), {std::move(title), std::move(body), false, std::nullopt}};
}

// Adds the request and waits for the centre's completion.
std::optional<NotificationError> addAndWait(FreedesktopNotificationCenter& center, NotificationRequest request) {
  bool done = false;
  std::optional<NotificationError> error;
  center.add(std::move(request), [&](std::optional<NotificationError> failure) {
    error = failure;
    done = true;
  });
  EXPECT_TRUE(runUntil([&] { return done; }));
  return error;
}

TEST(FreedesktopNotificationCenter, PostsReplacesInPlaceAndWithdrawsANoticeByItsIdentifier) {
  auto served = testing::NotificationServer::serveOnSessionBus();
  ASSERT_TRUE(served) << served.error();
  auto& server = **served;
  FreedesktopNotificationCenter center;

  EXPECT_EQ(addAndWait(center, noticeRequest("velunor.notice.accessibilityLost", "Access lost", "Turn it on again")),
            std::nullopt);
  ASSERT_EQ(server.shown().size(), 1U);
  EXPECT_EQ(server.shown()[0].replaces, 0U);
  EXPECT_EQ(server.shown()[0].summary, "Access lost");
  EXPECT_EQ(server.shown()[0].body, "Turn it on again");
  // A click on the notice itself is offered; the notice makes no sound.
  EXPECT_EQ(server.shown()[0].actions, (std::vector<std::string>{"default", ""}));
  EXPECT_TRUE(server.shown()[0].suppressesSound);

  // Another kind gets a notice of its own; the same kind replaces its own.
  EXPECT_EQ(addAndWait(center, noticeRequest("notice.updateReady", "Update", "Ready")), std::nullopt);
  EXPECT_EQ(addAndWait(center, noticeRequest("velunor.notice.accessibilityLost", "Access lost", "Still off")),
            std::nullopt);
  ASSERT_EQ(server.shown().size(), 3U);
  EXPECT_EQ(server.shown()[1].replaces, 0U);
  EXPECT_EQ(server.shown()[2].replaces, server.shown()[0].id);
  EXPECT_EQ(server.shown()[2].body, "Still off");

  center.removePendingRequests({"velunor.notice.accessibilityLost"});
  center.removeDeliveredNotifications({"velunor.notice.accessibilityLost"});
  ASSERT_TRUE(runUntil([&] { return !server.closed().empty(); }));
  EXPECT_EQ(server.closed(), std::vector<std::uint32_t>{server.shown()[0].id});

  // Withdrawn, the kind's next notice is a new one; the other kind's stays.
  EXPECT_EQ(addAndWait(center, noticeRequest("velunor.notice.accessibilityLost", "Access lost", "Again")),
            std::nullopt);
  EXPECT_EQ(server.shown().back().replaces, 0U);
  center.removeDeliveredNotifications({"notice.updateReady"});
  ASSERT_TRUE(runUntil([&] { return server.closed().size() == 2; }));
  EXPECT_EQ(server.closed()[1], server.shown()[1].id);
}

// A second post or a withdrawal that comes before the server answered the
// first post must still land on the first notice, not beside it.
TEST(FreedesktopNotificationCenter, APostOrAWithdrawalBeforeTheServerAnsweredActsOnTheNoticeOnItsWay) {
  auto served = testing::NotificationServer::serveOnSessionBus();
  ASSERT_TRUE(served) << served.error();
  auto& server = **served;
  FreedesktopNotificationCenter center;

  int completions = 0;
  const auto count = [&](std::optional<NotificationError> error) {
    EXPECT_EQ(error, std::nullopt);
    ++completions;
  };
  center.add(noticeRequest("velunor.notice.accessibilityLost", "One", "first"), count);
  center.add(noticeRequest("velunor.notice.accessibilityLost", "One", "second"), count);
  ASSERT_TRUE(runUntil([&] { return completions == 2 && server.shown().size() == 2; }));
  EXPECT_EQ(server.shown()[1].replaces, server.shown()[0].id);
  EXPECT_EQ(server.shown()[1].body, "second");

  center.add(noticeRequest("notice.updateReady", "Two", "shown"), count);
  center.removeDeliveredNotifications({"notice.updateReady"});
  ASSERT_TRUE(runUntil([&] { return server.closed().size() == 1; }));
  EXPECT_EQ(server.closed()[0], server.shown()[2].id);
  EXPECT_EQ(completions, 3);

  // A withdrawal while a replacement waits takes both: the waiting request
  // is never shown, and its completion still runs.
  center.add(noticeRequest("notice.updateReady", "Three", "first"), count);
  center.add(noticeRequest("notice.updateReady", "Three", "waiting"), count);
  center.removeDeliveredNotifications({"notice.updateReady"});
  ASSERT_TRUE(runUntil([&] { return server.closed().size() == 2 && completions == 5; }));
  EXPECT_EQ(server.closed()[1], server.shown()[3].id);
  EXPECT_EQ(server.shown().size(), 4U);
}

TEST(FreedesktopNotificationCenter, AClickOnAShownNoticeReachesTheDelegateAsTheDefaultAction) {
  auto served = testing::NotificationServer::serveOnSessionBus();
  ASSERT_TRUE(served) << served.error();
  auto& server = **served;
  FreedesktopNotificationCenter center;
  auto delegate = std::make_shared<RecordingNoticeDelegate>();
  center.setDelegate(delegate);

  const auto posted = noticeRequest("velunor.notice.accessibilityLost", "Access lost", "Turn it on again");
  ASSERT_EQ(addAndWait(center, posted), std::nullopt);
  // A click on a notice of another application is none of ours.
  server.emit("ActionInvoked", g_variant_new("(us)", server.shown()[0].id + 100, "default"));
  server.emit("ActionInvoked", g_variant_new("(us)", server.shown()[0].id, "default"));
  ASSERT_TRUE(runUntil([&] { return !delegate->responses.empty(); }));
  ASSERT_EQ(delegate->responses.size(), 1U);
  EXPECT_EQ(delegate->responses[0].actionIdentifier, NotificationAction::defaultAction);
  EXPECT_EQ(delegate->responses[0].request, posted);

  // Once the server closed the notice, nothing more of it is ours either.
  server.emit("NotificationClosed", g_variant_new("(uu)", server.shown()[0].id, 2));
  server.emit("ActionInvoked", g_variant_new("(us)", server.shown()[0].id, "default"));
  // The posting that follows both signals is answered after them.
  ASSERT_EQ(addAndWait(center, noticeRequest("notice.updateReady", "Update", "Ready")), std::nullopt);
  EXPECT_EQ(delegate->responses.size(), 1U);
}

// The agent's notifier over the centre: a click on a notice of a known kind
// reaches its open handler on the main thread as that kind; the server's
// other actions do not.
TEST(FreedesktopNotificationCenter, AClickReachesTheAgentsNotifierAsTheKindOpened) {
  auto served = testing::NotificationServer::serveOnSessionBus();
  ASSERT_TRUE(served) << served.error();
  auto& server = **served;
  VelunorPlatform::MainQueue queue{1};
  queue.poll();  // this thread is the main thread
  FreedesktopNotificationCenter center;
  const auto notifier = VelunorAgent::UserNotificationCenterNotifier::create(center, queue);
  std::vector<VelunorAgent::SystemNotificationID> opened;
  bool onMain = true;
  notifier->setOnOpen([&](VelunorAgent::SystemNotificationID id) {
    onMain = onMain && queue.isMain();
    opened.push_back(id);
  });

  const auto kind = VelunorAgent::SystemNotificationID::updateReady;
  ASSERT_EQ(addAndWait(center, noticeRequest(std::string(VelunorAgent::rawValue(kind)), "Update", "Ready")),
            std::nullopt);
  server.emit("ActionInvoked", g_variant_new("(us)", server.shown()[0].id, "other"));
  server.emit("ActionInvoked", g_variant_new("(us)", server.shown()[0].id, "default"));
  ASSERT_TRUE(runUntil([&] {
    while (queue.poll() > 0) {
    }
    return !opened.empty();
  }));
  EXPECT_EQ(opened, std::vector<VelunorAgent::SystemNotificationID>{kind});
  EXPECT_TRUE(onMain);
}

TEST(FreedesktopNotificationCenter, IsAuthorizedWhileAServerRunsAndNotAllowedWhenNoneDoes) {
  FreedesktopNotificationCenter center;
  struct Answers {
    std::optional<std::int64_t> status;
    std::optional<bool> granted;
    bool requestFailed = true;
  };
  const auto ask = [&] {
    Answers answers;
    center.authorizationStatus([&](std::int64_t status) { answers.status = status; });
    center.requestAuthorization(NotificationAuthorizationOption::alert,
                                [&](bool granted, std::optional<NotificationError> error) {
                                  answers.granted = granted;
                                  answers.requestFailed = error.has_value();
                                });
    EXPECT_TRUE(runUntil([&] { return answers.status && answers.granted; }));
    return answers;
  };
  {
    const auto served = testing::NotificationServer::serveOnSessionBus();
    ASSERT_TRUE(served) << served.error();
    const auto answers = ask();
    EXPECT_EQ(answers.status, NotificationAuthorizationStatus::authorized);
    EXPECT_EQ(answers.granted, true);
    EXPECT_FALSE(answers.requestFailed);
  }
  // The server is gone: nobody to show a notice.
  const auto answers = ask();
  EXPECT_EQ(answers.status, NotificationAuthorizationStatus::denied);
  EXPECT_EQ(answers.granted, false);
  EXPECT_FALSE(answers.requestFailed);
  const auto refused = addAndWait(center, noticeRequest("notice.updateReady", "Update", "Ready"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->code, FreedesktopNotificationCenter::notAllowedCode);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
