#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/features/notices/notice_model.hpp"

namespace velunor::features::notice_model_tests {
namespace {

using namespace features::notices;
using Effects = std::vector<NoticeEffect>;

NoticeInput registration(bool untrusted, bool setup_completed = true) {
  return {NoticeInput::registrationChanged{untrusted, setup_completed}};
}
NoticeInput ready(std::string version, std::string summary = "Faster.", bool setup_completed = true) {
  return {NoticeInput::updateChanged{{NoticeUpdate::ready{std::move(version), std::move(summary)}}, setup_completed}};
}
NoticeInput update(NoticeUpdate::failed) { return {NoticeInput::updateChanged{{NoticeUpdate::failed{}}, true}}; }
NoticeInput update(NoticeUpdate::other) { return {NoticeInput::updateChanged{{NoticeUpdate::other{}}, true}}; }
NoticeInput answered(NoticePermission permission, PendingNotice notice) {
  return {NoticeInput::permissionAnswered{permission, std::move(notice)}};
}
NoticeInput granted(bool yes, PendingNotice notice) { return {NoticeInput::grantAnswered{yes, std::move(notice)}}; }
NoticeInput posted(PendingNotice notice) { return {NoticeInput::postAnswered{std::move(notice)}}; }

PendingNotice lost(std::uint64_t generation) { return {SystemNoticeContent::accessibility_lost(), generation}; }
PendingNotice ready_notice(const std::string& version, std::uint64_t generation,
                           const std::string& summary = "Faster.") {
  return {SystemNoticeContent::update_ready(version, summary), generation};
}

Effects ask(PendingNotice notice) { return {{NoticeEffect::askPermission{std::move(notice)}}}; }
Effects post(PendingNotice notice) { return {{NoticeEffect::post{std::move(notice)}}}; }
Effects withdraw(SystemNotice kind) { return {{NoticeEffect::withdraw{kind}}}; }
const Effects none;

struct Step {
  NoticeInput input;
  Effects effects;
};

void run(const std::vector<Step>& steps) {
  NoticeModel model;
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(model.reduce(steps[i].input), steps[i].effects) << "step " << i;
}

TEST(SystemNotices, TheAccessibilityNoticeFollowsTheLostAccess) {
  SCOPED_TRACE("two untrusted reports ask once");
  run({{registration(true), ask(lost(1))},
       {registration(true), none},
       {answered(NoticePermission::authorized, lost(1)), post(lost(1))},
       {posted(lost(1)), none},
       {{NoticeInput::opened{SystemNotice::accessibilityLost}}, {{NoticeEffect::openAccessibilitySettings{}}}},
       {{NoticeInput::opened{SystemNotice::updateReady}}, none},
       {registration(false), withdraw(SystemNotice::accessibilityLost)}});
}

TEST(SystemNotices, UntrustedBeforeSetupIsNotLost) {
  run({{registration(true, false), none},
       {registration(true), ask(lost(1))},
       {registration(true, false), withdraw(SystemNotice::accessibilityLost)},
       {registration(false, false), none}});
}

TEST(SystemNotices, AnAnswerForASituationThatEndedPostsNothing) {
  SCOPED_TRACE("trust came back before the answer");
  run({{registration(true), ask(lost(1))},
       {registration(false), withdraw(SystemNotice::accessibilityLost)},
       {answered(NoticePermission::authorized, lost(1)), none},
       {granted(true, lost(1)), none}});
}

TEST(SystemNotices, PermissionAnswers) {
  run({{registration(true), ask(lost(1))},
       {answered(NoticePermission::notDetermined, lost(1)), {{NoticeEffect::requestGrant{lost(1)}}}},
       {granted(false, lost(1)), none},
       {answered(NoticePermission::denied, lost(1)), none},
       {granted(true, lost(1)), post(lost(1))}});
}

TEST(SystemNotices, APostThatWentStaleWhileBeingPostedIsWithdrawn) {
  run({{registration(true), ask(lost(1))},
       {registration(false), withdraw(SystemNotice::accessibilityLost)},
       {posted(lost(1)), withdraw(SystemNotice::accessibilityLost)},
       // Lost again: the older post is replaced by the newer notice, not taken back.
       {registration(true), ask(lost(3))},
       {posted(lost(1)), none}});
}

TEST(SystemNotices, EachReadyVersionIsAnnouncedOnce) {
  run({{ready("1.0", "", false), none},
       {ready("1.0"), ask(ready_notice("1.0", 1))},
       {ready("1.0"), none},
       {update(NoticeUpdate::other{}), none},
       {ready("1.1"), ask(ready_notice("1.1", 2))}});
}

TEST(SystemNotices, AFailedUpdateWithdrawsOnlyAnAnnouncedVersion) {
  run({{update(NoticeUpdate::failed{}), none},
       {ready("1.0"), ask(ready_notice("1.0", 1))},
       {update(NoticeUpdate::failed{}), withdraw(SystemNotice::updateReady)},
       {answered(NoticePermission::authorized, ready_notice("1.0", 1)), none},
       {posted(ready_notice("1.0", 1)), withdraw(SystemNotice::updateReady)},
       {ready("1.0"), none}});
}

TEST(SystemNotices, OnlyTheNewestReadyVersionIsPosted) {
  for (const bool newer_first : {false, true}) {
    SCOPED_TRACE(newer_first ? "2.0 answered first" : "1.0 answered first");
    NoticeModel model;
    EXPECT_EQ(model.reduce(ready("1.0")), ask(ready_notice("1.0", 1)));
    EXPECT_EQ(model.reduce(ready("2.0")), ask(ready_notice("2.0", 2)));
    const auto older = answered(NoticePermission::authorized, ready_notice("1.0", 1));
    const auto newer = answered(NoticePermission::authorized, ready_notice("2.0", 2));
    if (newer_first) {
      EXPECT_EQ(model.reduce(newer), post(ready_notice("2.0", 2)));
    }
    EXPECT_EQ(model.reduce(older), none);
    if (!newer_first) {
      EXPECT_EQ(model.reduce(newer), post(ready_notice("2.0", 2)));
    }
  }
}

TEST(SystemNotices, TheUpdateReadyTexts) {
  EXPECT_EQ(SystemNoticeContent::update_ready("3.2", "Quicker start."),
            (SystemNoticeContent{SystemNotice::updateReady, "Velunor 3.2 is ready",
                                 "Quicker start. Restarts in the background."}));
  EXPECT_EQ(SystemNoticeContent::update_ready("3.2", "").body, "Restarts in the background.");
  EXPECT_EQ(SystemNoticeContent::accessibility_lost(),
            (SystemNoticeContent{SystemNotice::accessibilityLost, "Velunor lost accessibility access",
                                 "Grant it again to keep dictating."}));
}

}  // namespace
}  // namespace velunor::features::notice_model_tests
