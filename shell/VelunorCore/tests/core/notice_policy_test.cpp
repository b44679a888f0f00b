// The notice policy through the shell binding against the testing core: what
// the shell reports, against the exact calls of its notifier.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/core_buffer.hpp"
#include "VelunorCore/generated/notices_converters.hpp"
#include "VelunorCore/generated/notices_objects.hpp"
#include "ports/recording_notifier.hpp"

namespace VelunorCore::testing::notice_policy_test {

using Calls = std::vector<std::string>;

struct Registration {
  bool untrusted;
  bool setupCompleted;
};
struct Update {
  NoticeUpdate update;
  bool setupCompleted = true;
};
using Input = std::variant<Registration, Update, SystemNotice>;

const Input lost = Registration{true, true};
const Input regained = Registration{false, true};
Input ready(std::string version, std::string summary = "") {
  return Update{NoticeUpdate{NoticeUpdate::ready{std::move(version), std::move(summary)}}};
}
const Input failed = Update{NoticeUpdate{NoticeUpdate::failed{}}};

void report(const NoticePolicy& policy, const Input& input) {
  if (const auto* registration = std::get_if<Registration>(&input)) {
    policy.registrationChanged(registration->untrusted, registration->setupCompleted);
  } else if (const auto* update = std::get_if<Update>(&input)) {
    policy.updateChanged(update->update, update->setupCompleted);
  } else {
    policy.opened(std::get<SystemNotice>(input));
  }
}

struct Reported {
  std::int8_t code = 0;
  std::string message;
};

Reported reported(CoreCallStatus status) {
  return {status.code, status.code == 0 ? std::string() : liftString(status.error_buf)};
}

const SystemNoticeContent accessibilityLostNotice{SystemNotice::accessibilityLost, "Velunor lost accessibility access",
                                                  "Grant it again to keep dictating."};

struct NoticePolicyTest : ::testing::Test {
  void reportAll(const std::vector<Input>& inputs) const {
    for (const auto& input : inputs) report(*policy, input);
  }

  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<NoticePolicy> policy = NoticePolicy::new_(notifier);
};

// Every reply answered inside the port call, so each answer runs the policy
// again nested in the call that handed the reply out.
TEST_F(NoticePolicyTest, InputsAnsweredInsideThePortCallMakeTheseCalls) {
  struct Row {
    const char* name;
    NoticePermission permission;
    bool granted;
    std::vector<Input> inputs;
    Calls calls;
  };
  const auto notDetermined = NoticePermission::notDetermined;
  const auto authorized = NoticePermission::authorized;
  const std::vector<Row> rows{
      {"trust lost after setup, authorized", authorized, false, {lost}, {"authorization", "post accessibilityLost"}},
      {"not determined, the user grants",
       notDetermined,
       true,
       {lost},
       {"authorization", "requestAuthorization", "post accessibilityLost"}},
      {"not determined, the user refuses", notDetermined, false, {lost}, {"authorization", "requestAuthorization"}},
      {"denied", NoticePermission::denied, true, {lost}, {"authorization"}},
      {"trust lost twice", authorized, false, {lost, lost}, {"authorization", "post accessibilityLost"}},
      {"trust lost before setup completed", authorized, false, {Registration{true, false}}, {}},
      {"setup no longer completed while the notice shows",
       authorized,
       false,
       {lost, Registration{true, false}},
       {"authorization", "post accessibilityLost", "withdraw accessibilityLost"}},
      {"trust regained",
       authorized,
       false,
       {lost, regained},
       {"authorization", "post accessibilityLost", "withdraw accessibilityLost"}},
      {"trust regained without a loss", authorized, false, {regained}, {}},
      {"the same version again",
       authorized,
       false,
       {ready("2.0"), ready("2.0")},
       {"authorization", "post updateReady"}},
      {"a new version asks again",
       authorized,
       false,
       {ready("1.0"), ready("2.0")},
       {"authorization", "post updateReady", "authorization", "post updateReady"}},
      {"ready before setup completed",
       authorized,
       false,
       {Update{NoticeUpdate{NoticeUpdate::ready{"2.0", ""}}, false}},
       {}},
      {"failed after a version",
       authorized,
       false,
       {ready("2.0"), failed},
       {"authorization", "post updateReady", "withdraw updateReady"}},
      {"failed before any version", authorized, false, {failed}, {}},
      {"another update state", authorized, false, {Update{NoticeUpdate{NoticeUpdate::other{}}}}, {}},
      {"accessibility notice opened",
       authorized,
       false,
       {SystemNotice::accessibilityLost},
       {"openAccessibilitySettings"}},
      {"update notice opened", authorized, false, {SystemNotice::updateReady}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto recording = std::make_shared<RecordingNotifier>();
    recording->answerPermission(row.permission);
    recording->answerGrant(row.granted);
    recording->answerPost(true);
    const auto made = NoticePolicy::new_(recording);
    for (const auto& input : row.inputs) report(*made, input);
    EXPECT_EQ(recording->calls(), row.calls);
    EXPECT_TRUE(made->settled());
  }
}

TEST_F(NoticePolicyTest, PostsTheModelsTextsAsTheyCome) {
  notifier->answerPermission(NoticePermission::authorized);
  reportAll({lost, ready("2.0"), ready("2.1", "Faster start.")});
  EXPECT_EQ(notifier->posted(),
            (std::vector<SystemNoticeContent>{
                accessibilityLostNotice,
                {SystemNotice::updateReady, "Velunor 2.0 is ready", "Restarts in the background."},
                {SystemNotice::updateReady, "Velunor 2.1 is ready", "Faster start. Restarts in the background."}}));
  EXPECT_FALSE(policy->settled()) << "the post replies are kept";
  for (const auto& reply : notifier->takePostReplies()) reply->finish();
  EXPECT_TRUE(policy->settled());
}

TEST_F(NoticePolicyTest, ARegainBeforeTheAnswersLeavesTheOldRequestsUndue) {
  notifier->answerPermission(NoticePermission::notDetermined);
  reportAll({lost});
  auto grants = notifier->takeGrantReplies();
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_TRUE(grants[0]->isDue());
  grants[0]->finish(true);
  auto posts = notifier->takePostReplies();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(posts[0]->isDue());
  EXPECT_FALSE(grants[0]->isDue()) << "answered";

  // Lost again while the first notice's post is still out, then regained
  // before the new grant answer.
  reportAll({regained, lost});
  auto later = notifier->takeGrantReplies();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_FALSE(posts[0]->isDue());
  reportAll({regained});
  EXPECT_FALSE(later[0]->isDue());
  later[0]->finish(true);
  EXPECT_EQ(notifier->calls(),
            (Calls{"authorization", "requestAuthorization", "post accessibilityLost", "withdraw accessibilityLost",
                   "authorization", "requestAuthorization", "withdraw accessibilityLost"}));

  // The first post finishes after its situation went: taken back.
  posts[0]->finish();
  EXPECT_EQ(notifier->calls().back(), "withdraw accessibilityLost");
  EXPECT_EQ(notifier->calls().size(), 8u);
  EXPECT_TRUE(policy->settled());
}

TEST_F(NoticePolicyTest, ALateAuthorizedAnswerAfterTheRegainPostsNothing) {
  reportAll({lost, regained});
  auto asked = notifier->takePermissionReplies();
  ASSERT_EQ(asked.size(), 1u);
  asked[0]->finish(NoticePermission::authorized);
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "withdraw accessibilityLost"}));
  EXPECT_TRUE(policy->settled());
}

TEST_F(NoticePolicyTest, OnlyTheNewerVersionIsPostedWhicheverAnswerComesFirst) {
  for (const bool newerFirst : {false, true}) {
    SCOPED_TRACE(newerFirst ? "newer answered first" : "older answered first");
    const auto recording = std::make_shared<RecordingNotifier>();
    const auto made = NoticePolicy::new_(recording);
    report(*made, ready("1.0"));
    report(*made, ready("2.0"));
    auto asked = recording->takePermissionReplies();
    ASSERT_EQ(asked.size(), 2u);
    if (newerFirst) std::swap(asked[0], asked[1]);
    for (const auto& reply : asked) reply->finish(NoticePermission::authorized);
    EXPECT_EQ(recording->calls(), (Calls{"authorization", "authorization", "post updateReady"}));
    ASSERT_EQ(recording->posted().size(), 1u);
    EXPECT_EQ(recording->posted()[0].title, "Velunor 2.0 is ready");
  }
}

TEST_F(NoticePolicyTest, APostThatFinishesAfterItsFamilyMovedOnIsWithdrawn) {
  notifier->answerPermission(NoticePermission::authorized);
  reportAll({ready("1.0"), ready("2.0")});
  auto posts = notifier->takePostReplies();
  ASSERT_EQ(posts.size(), 2u);
  // A newer notice of the kind is on its way and replaces the older one.
  posts[0]->finish();
  EXPECT_EQ(notifier->calls().size(), 4u);
  reportAll({failed});
  EXPECT_FALSE(posts[1]->isDue());
  posts[1]->finish();
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "post updateReady", "authorization", "post updateReady",
                                      "withdraw updateReady", "withdraw updateReady"}));
}

TEST_F(NoticePolicyTest, OnlyTheFirstAnswerCountsAndOutstandingDropsOnce) {
  reportAll({lost, ready("2.0")});
  auto asked = notifier->takePermissionReplies();
  ASSERT_EQ(asked.size(), 2u);
  asked[0]->finish(NoticePermission::denied);
  asked[0]->finish(NoticePermission::authorized);
  EXPECT_FALSE(policy->settled()) << "one reply is still out";
  asked[1]->finish(NoticePermission::denied);
  EXPECT_TRUE(policy->settled());
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "authorization"}));
}

TEST_F(NoticePolicyTest, RepliesReleasedUnansweredSettleWithoutACall) {
  notifier->answerPermission(NoticePermission::notDetermined);
  reportAll({lost});
  notifier->answerPermission(NoticePermission::authorized);
  reportAll({ready("2.0")});
  EXPECT_FALSE(policy->settled());
  notifier->takeGrantReplies().clear();
  notifier->takePostReplies().clear();
  EXPECT_TRUE(policy->settled());
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "requestAuthorization", "authorization", "post updateReady"}));
}

TEST_F(NoticePolicyTest, AnswersAfterThePolicyIsGoneAreDropped) {
  notifier->answerPermission(NoticePermission::notDetermined);
  reportAll({lost});
  notifier->answerPermission(std::nullopt);
  reportAll({ready("2.0")});
  auto grants = notifier->takeGrantReplies();
  auto asked = notifier->takePermissionReplies();
  ASSERT_EQ(grants.size(), 1u);
  ASSERT_EQ(asked.size(), 1u);
  policy.reset();
  EXPECT_FALSE(grants[0]->isDue());
  grants[0]->finish(true);
  asked[0]->finish(NoticePermission::authorized);
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "requestAuthorization", "authorization"}));
}

// One thread answers every kept reply while the test keeps reporting: exactly
// one answer wins each reply, and only the newest version is ever posted.
TEST_F(NoticePolicyTest, AnswersFromAnotherThreadRaceThePolicysOwnInputs) {
  constexpr int versions = 40;
  for (int version = 0; version < versions; ++version) report(*policy, ready("v" + std::to_string(version)));
  auto asked = notifier->takePermissionReplies();
  ASSERT_EQ(asked.size(), static_cast<std::size_t>(versions));
  std::thread answering([&] {
    for (const auto& reply : asked) reply->finish(NoticePermission::authorized);
  });
  for (int round = 0; round < versions; ++round) {
    reportAll({lost, regained});
    asked.back()->finish(NoticePermission::authorized);
  }
  answering.join();
  notifier->takePermissionReplies().clear();
  notifier->takePostReplies().clear();
  EXPECT_TRUE(policy->settled());
  const auto posted = notifier->posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].title, "Velunor v39 is ready");
}

TEST_F(NoticePolicyTest, AnArgumentThatDoesNotReadIsNamedAndReachesNothing) {
  notifier->answerPermission(NoticePermission::notDetermined);
  reportAll({lost});
  const auto grants = notifier->takeGrantReplies();
  ASSERT_EQ(grants.size(), 1u);
  notifier->answerPermission(std::nullopt);
  const auto readyBytes = [] { return lowerBuffer(NoticeUpdate{NoticeUpdate::ready{"2.0", ""}}); };
  const auto tagged = [](std::uint8_t tag) { return coreBufferFrom(std::vector<std::uint8_t>{0, 0, 0, tag}); };
  struct Row {
    const char* argument;
    std::function<void(CoreCallStatus*)> call;
  };
  const std::vector<Row> rows{
      {"untrusted",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_noticepolicy_registration_changed(policy->boundaryCloneHandle(), 2, 1, s);
       }},
      {"setup_completed",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_noticepolicy_registration_changed(policy->boundaryCloneHandle(), 0, 2, s);
       }},
      {"update",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_noticepolicy_update_changed(policy->boundaryCloneHandle(), tagged(4), 1, s);
       }},
      {"setup_completed",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_noticepolicy_update_changed(policy->boundaryCloneHandle(), readyBytes(), 2, s);
       }},
      {"notice",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_noticepolicy_opened(policy->boundaryCloneHandle(), tagged(3), s);
       }},
      {"granted",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_noticegrantreply_finish(grants[0]->boundaryCloneHandle(), 2, s);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    CoreCallStatus status{0, {0, 0, nullptr}};
    row.call(&status);
    const auto outcome = reported(status);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(outcome.message.starts_with("Failed to convert arg '" + std::string(row.argument) + "':"))
        << outcome.message;
  }
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "requestAuthorization"}));

  // The model saw none of them: the same reports now act, and the grant is
  // still pending.
  reportAll({ready("2.0"), regained, lost});
  auto asked = notifier->takePermissionReplies();
  ASSERT_EQ(asked.size(), 2u);
  CoreCallStatus status{0, {0, 0, nullptr}};
  velunor_ffi_fn_method_noticepermissionreply_finish(asked[0]->boundaryCloneHandle(), tagged(4), &status);
  const auto outcome = reported(status);
  EXPECT_EQ(outcome.code, 2);
  EXPECT_TRUE(outcome.message.starts_with("Failed to convert arg 'permission':")) << outcome.message;
  asked[0]->finish(NoticePermission::authorized);
  EXPECT_EQ(notifier->calls(), (Calls{"authorization", "requestAuthorization", "authorization",
                                      "withdraw accessibilityLost", "authorization", "post updateReady"}));
  EXPECT_FALSE(policy->settled()) << "the first grant, the second question and the post are still out";
}

}  // namespace VelunorCore::testing::notice_policy_test
