// The shell's side of the notices: the core's policy of a test core with
// the notifier port over the agent's notices on the simulated notification
// centre, every call of the port and every request of the centre in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorPlatform/Simulated/memory_notification_center.hpp"
#include "VelunorPresentation/notification_policy.hpp"
#include "notice_doubles.hpp"

namespace VelunorPresentation {
namespace {

namespace Platform = VelunorPlatform;
namespace Status = VelunorPlatform::NotificationAuthorizationStatus;
using Testing::RecordingNotifying;
using Testing::RecordingSettings;
using VelunorAgent::SystemSettingsPane;
using VelunorShellSupport::UpdateFailure;
using VelunorShellSupport::UpdateState;
using VelunorShellSupport::UpdateVersion;

const UpdateVersion v2{"2.0", "200"};
const UpdateVersion v21{"2.1", "210"};
UpdateState ready(UpdateVersion version, std::string summary = "") {
  return UpdateState{UpdateState::ready{std::move(version), std::move(summary)}};
}
UpdateState failed(UpdateFailure failure) { return UpdateState{UpdateState::failed{std::move(failure)}}; }

TEST(NoticeUpdate, OnlyReadyCarriesItsVersionAndAnyFailureIsAFailure) {
  using Update = VelunorCore::NoticeUpdate;
  const Update other{Update::other{}};
  const struct {
    UpdateState state;
    Update update;
  } rows[] = {
      {ready(v21, "Faster start."), Update{Update::ready{"2.1", "Faster start."}}},
      {failed(UpdateFailure{UpdateFailure::offline{}}), Update{Update::failed{}}},
      {failed(UpdateFailure{UpdateFailure::other{42}}), Update{Update::failed{}}},
      {failed(UpdateFailure{UpdateFailure::downgradeRefused{}}), Update{Update::failed{}}},
      {UpdateState{UpdateState::idle{1000}}, other},
      {UpdateState{UpdateState::checking{}}, other},
      {UpdateState{UpdateState::available{v21}}, other},
      {UpdateState{UpdateState::downloading{v21}}, other},
      {UpdateState{UpdateState::installing{v21}}, other},
      {UpdateState{UpdateState::off{}}, other},
  };
  for (const auto& row : rows) EXPECT_EQ(noticeUpdate(row.state), row.update) << row.state.value.index();
}

class Notices : public ::testing::Test {
 protected:
  Notices() { queue_.poll(); }

  std::shared_ptr<NotificationPolicy> make() { return NotificationPolicy::make(queue_, notifying_, settings_); }
  void lost(const NotificationPolicy& policy, bool untrusted = true) {
    policy.policy().registrationChanged(untrusted, true);
    settle(policy);
  }
  void update(const NotificationPolicy& policy, const UpdateState& state) {
    policy.updateChanged(state, true);
    settle(policy);
  }
  void settle(const NotificationPolicy& policy) {
    notifying_->runUntil([&policy] { return policy.policy().settled(); });
  }
  // The person clicks a delivered notice, from a thread of the platform's;
  // the queue runs until the delegate is done with it.
  void click(VelunorAgent::SystemNotificationID id) {
    const Platform::NotificationResponse response{std::string(Platform::NotificationAction::defaultAction),
                                                  {std::string(VelunorAgent::rawValue(id)), {}}};
    std::thread platform([&] { EXPECT_TRUE(center_.respond(response, [this] { queue_.stop(); })); });
    queue_.run();
    platform.join();
    while (queue_.poll() > 0) {
    }
  }
  // Trust comes back in a job queued by the first answer, ahead of the
  // task that carries the core's next request; nothing is waited for after
  // that but main-thread work, which runUntil runs to its end.
  void trustReturnsAfterTheFirstAnswer(const NotificationPolicy& policy) {
    notifying_->answered = [this, &policy] {
      notifying_->answered = nullptr;
      queue_.post([this, &policy] {
        policy.policy().registrationChanged(false, true);
        queue_.post([this] { queue_.stop(); });
      });
    };
  }
  std::vector<std::string> delivered() const {
    std::vector<std::string> identifiers;
    for (const auto& request : center_.delivered()) identifiers.push_back(request.identifier);
    return identifiers;
  }

  Platform::MainQueue queue_{1};
  Platform::Simulated::MemoryNotificationCenter center_{queue_};
  std::shared_ptr<RecordingNotifying> notifying_ = std::make_shared<RecordingNotifying>(
      VelunorAgent::UserNotificationCenterNotifier::create(center_, queue_), queue_);
  std::shared_ptr<RecordingSettings> settings_ = std::make_shared<RecordingSettings>();
};

// Whole roads through the core's policy: what the centre is asked and
// holds afterwards. The update states that are not ready or failed reach
// the core as nothing to act on, so they neither post nor withdraw.
TEST_F(Notices, TheCorePolicyDrivesTheCentreThroughThePort) {
  struct Row {
    const char* name;
    std::int64_t status;
    bool grants;
    std::vector<std::variant<bool, UpdateState>> inputs;  // bool: trust lost (true) or back (false)
    std::vector<std::string> calls;
    std::vector<std::string> delivered;
  };
  const std::vector<Row> rows{
      {"authorized, trust lost",
       Status::authorized,
       false,
       {true},
       {"authorization", "post accessibilityLost"},
       {"velunor.notice.accessibilityLost"}},
      {"not determined, granted",
       Status::notDetermined,
       true,
       {true},
       {"authorization", "requestAuthorization", "post accessibilityLost"},
       {"velunor.notice.accessibilityLost"}},
      {"not determined, refused", Status::notDetermined, false, {true}, {"authorization", "requestAuthorization"}, {}},
      {"denied", Status::denied, true, {true}, {"authorization"}, {}},
      {"trust back withdraws",
       Status::authorized,
       false,
       {true, false},
       {"authorization", "post accessibilityLost", "withdraw accessibilityLost"},
       {}},
      {"available and downloading are nothing to act on",
       Status::authorized,
       false,
       {ready(v2), UpdateState{UpdateState::available{v21}}, UpdateState{UpdateState::downloading{v21}}},
       {"authorization", "post updateReady"},
       {"notice.updateReady"}},
      {"a failure of any kind withdraws",
       Status::authorized,
       false,
       {ready(v2), failed(UpdateFailure{UpdateFailure::other{7}})},
       {"authorization", "post updateReady", "withdraw updateReady"},
       {}},
      {"a newer version replaces the notice",
       Status::authorized,
       false,
       {ready(v2), ready(v21)},
       {"authorization", "post updateReady", "authorization", "post updateReady"},
       {"notice.updateReady"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    notifying_->calls.clear();
    center_.removeDeliveredNotifications({"velunor.notice.accessibilityLost", "notice.updateReady"});
    center_.setAuthorizationStatus(row.status);
    center_.answerRequestsWith(row.grants);
    const auto policy = make();
    for (const auto& input : row.inputs) {
      if (const auto* trustLost = std::get_if<bool>(&input)) {
        lost(*policy, *trustLost);
      } else {
        update(*policy, std::get<UpdateState>(input));
      }
    }
    EXPECT_EQ(notifying_->calls, row.calls);
    EXPECT_EQ(delivered(), row.delivered);
  }
}

TEST_F(Notices, ThePostedTextsAreTheCoresUnderTheKindsIdentifier) {
  center_.setAuthorizationStatus(Status::authorized);
  const auto policy = make();
  update(*policy, ready(v21, "Faster start."));
  ASSERT_EQ(center_.delivered().size(), 1U);
  EXPECT_EQ(center_.delivered()[0].identifier, "notice.updateReady");
  EXPECT_EQ(center_.delivered()[0].content.title, "Velunor 2.1 is ready");
  EXPECT_EQ(center_.delivered()[0].content.body, "Faster start. Restarts in the background.");
}

// Trust comes back while the core's request waits for its task: the post
// is not shown but still finished, so the core settles.
TEST_F(Notices, APostNoLongerDueIsFinishedWithoutPosting) {
  center_.setAuthorizationStatus(Status::authorized);
  const auto policy = make();
  trustReturnsAfterTheFirstAnswer(*policy);
  lost(*policy);
  // The core withdraws what it asked for; the centre never sees a post.
  EXPECT_EQ(std::count(notifying_->calls.begin(), notifying_->calls.end(), "post accessibilityLost"), 0);
  EXPECT_TRUE(center_.delivered().empty());
  EXPECT_TRUE(policy->policy().settled());
}

// Trust comes back while the grant request waits for its task: the person
// is never asked, and the reply is never answered, only released.
TEST_F(Notices, AGrantNoLongerDueIsNeverAskedNorFinished) {
  center_.setAuthorizationStatus(Status::notDetermined);
  center_.answerRequestsWith(true);
  const auto policy = make();
  trustReturnsAfterTheFirstAnswer(*policy);
  lost(*policy);
  EXPECT_EQ(notifying_->calls, (std::vector<std::string>{"authorization", "withdraw accessibilityLost"}));
  EXPECT_TRUE(center_.requestedOptions().empty());
  EXPECT_TRUE(center_.delivered().empty());
}

// Opening a notice reaches the core as the matching notice: the
// accessibility one opens the accessibility pane, the update one nothing
// here. Once the policy is gone an opening does nothing.
TEST_F(Notices, OpeningANoticeReachesTheCoreAsThatNotice) {
  center_.setAuthorizationStatus(Status::authorized);
  auto policy = make();
  lost(*policy);
  click(VelunorAgent::SystemNotificationID::updateReady);
  EXPECT_TRUE(settings_->opened.empty());
  click(VelunorAgent::SystemNotificationID::accessibilityLost);
  EXPECT_EQ(settings_->opened, (std::vector{SystemSettingsPane::accessibility}));
  policy.reset();
  click(VelunorAgent::SystemNotificationID::accessibilityLost);
  EXPECT_EQ(settings_->opened.size(), 1U);
}

}  // namespace
}  // namespace VelunorPresentation
