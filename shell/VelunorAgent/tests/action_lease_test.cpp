#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Record/paste_vocabulary.hpp"
#include "recording_lease_authority.hpp"

namespace VelunorAgent::action_lease_test {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::Aim;

LeaseState claimedBy(std::string id) { return {LeaseState::claimed{std::move(id)}}; }
LeaseState releasedBy(std::string id) { return {LeaseState::released{std::move(id)}}; }
LeaseState endedWith(std::optional<std::string> id) { return {LeaseState::ended{std::move(id)}}; }
const LeaseState live{LeaseState::live{}};

ContextGrant complete(std::string id) { return {std::move(id), VelunorCore::ContextReach::full, std::nullopt, false}; }

std::shared_ptr<ActionLease> localLease(std::shared_ptr<bool> connected) {
  return ActionLease::local(true, nullptr, 3, [connected] { return *connected; });
}

TEST(LocalActionLease, FollowsItsStateMachineStepByStep) {
  enum class Op { claim, release, end, disconnect };
  struct Step {
    Op op;
    std::string id;
    bool answer;
    LeaseState state;
    bool live;
    bool claimed;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } rows[] = {
      {"a claim, a release and one re-claim of the same action; a second round fails",
       {{Op::claim, "a", true, claimedBy("a"), false, true},
        {Op::release, "a", true, releasedBy("a"), true, false},
        {Op::claim, "a", true, claimedBy("a"), false, true},
        {Op::release, "a", true, releasedBy("a"), false, false},
        {Op::claim, "a", false, releasedBy("a"), false, false}}},
      {"a released claim is not another action's",
       {{Op::claim, "a", true, claimedBy("a"), false, true},
        {Op::release, "b", false, claimedBy("a"), false, true},
        {Op::release, "a", true, releasedBy("a"), true, false},
        {Op::claim, "b", false, releasedBy("a"), true, false}}},
      {"a claim of a claimed lease fails",
       {{Op::claim, "a", true, claimedBy("a"), false, true}, {Op::claim, "a", false, claimedBy("a"), false, true}}},
      {"a claim while disconnected ends the lease",
       {{Op::disconnect, "", true, live, false, false},
        {Op::claim, "a", false, endedWith(std::nullopt), false, false}}},
      {"the end keeps the claimed action",
       {{Op::claim, "a", true, claimedBy("a"), false, true},
        {Op::end, "", true, endedWith("a"), false, true},
        {Op::end, "", true, endedWith("a"), false, true},
        {Op::claim, "a", false, endedWith("a"), false, true}}},
      {"a released lease ends without an action",
       {{Op::claim, "a", true, claimedBy("a"), false, true},
        {Op::release, "a", true, releasedBy("a"), true, false},
        {Op::end, "", true, endedWith(std::nullopt), false, false}}},
  };
  for (const auto& row : rows) {
    auto connected = std::make_shared<bool>(true);
    const auto lease = localLease(connected);
    EXPECT_TRUE(lease->isLive()) << row.what;
    int index = 0;
    for (const auto& step : row.steps) {
      bool answer = true;
      switch (step.op) {
        case Op::claim:
          answer = lease->claim(step.id);
          break;
        case Op::release:
          answer = lease->release(step.id);
          break;
        case Op::end:
          lease->end();
          break;
        case Op::disconnect:
          *connected = false;
          break;
      }
      EXPECT_EQ(answer, step.answer) << row.what << ", step " << index;
      EXPECT_EQ(lease->state(), step.state) << row.what << ", step " << index;
      EXPECT_EQ(lease->isLive(), step.live) << row.what << ", step " << index;
      EXPECT_EQ(lease->claimed(), step.claimed) << row.what << ", step " << index;
      ++index;
    }
  }
}

TEST(LocalActionLease, TheEndDropsTheConnectionAndALeaseWithoutOneIsNeverLive) {
  int asked = 0;
  const auto lease = ActionLease::local(false, nullptr, 7, [&] {
    ++asked;
    return true;
  });
  EXPECT_TRUE(lease->isLive());
  EXPECT_EQ(lease->keyPresses(), 7);
  EXPECT_FALSE(lease->clipboard());
  lease->end();
  const auto before = asked;
  EXPECT_FALSE(lease->isLive());
  EXPECT_EQ(asked, before) << "the connection was dropped";
  EXPECT_FALSE(ActionLease::local(true, nullptr, 0, nullptr)->isLive());
}

using TestAuthority = testing::RecordingLeaseAuthority;

TEST(AuthorityActionLease, ForwardsEveryOperationAndKeepsOnlyTheFirstAimedTarget) {
  const auto authority = std::make_shared<TestAuthority>();
  const auto lease = ActionLease::over(authority, true, nullptr, 2);
  ClearedTarget first;
  first.target.id = "first";
  ClearedTarget second;
  second.target.id = "second";
  const CapturedContext context;

  EXPECT_EQ(lease->state(), releasedBy("x"));
  EXPECT_TRUE(lease->isLive());
  EXPECT_TRUE(lease->claimed());
  EXPECT_FALSE(lease->claim("a"));
  EXPECT_FALSE(lease->release("a"));
  authority->aimAnswer = {Aim::refused{}};
  EXPECT_EQ(lease->aim(first, context, ContextGrant{"first", {}, VelunorCore::ContextOmission::notFresh, false}),
            (Aim{Aim::refused{}}));
  EXPECT_EQ(lease->aimed(), std::nullopt) << "a refused aim is not remembered";
  authority->aimAnswer = {Aim::plain{"text"}};
  EXPECT_EQ(lease->aim(first, context, complete("first")), (Aim{Aim::plain{"text"}}));
  EXPECT_EQ(lease->aim(second, context, complete("second")), (Aim{Aim::plain{"text"}}));
  ASSERT_TRUE(lease->aimed());
  EXPECT_EQ(lease->aimed()->target.id, "first");
  lease->end();
  EXPECT_EQ(authority->asked,
            (std::vector<std::string>{"state", "isLive", "claimed", "claim a", "release a", "aim first partial",
                                      "aim first complete", "aim second complete", "end"}));

  const auto local = ActionLease::local(true, nullptr, 0, [] { return true; });
  EXPECT_EQ(local->aim(second, context, complete("second")), (Aim{Aim::planned{}}));
  EXPECT_EQ(local->aimed()->target.id, "second");
}

TEST(ExecutorVocabulary, AnInvalidatedExecutionEqualsOnlyAnother) {
  const ActionExecution invalidated{ActionExecution::invalidated{}};
  const ActionExecution applied{ActionExecution::reported{ActionReport{ActionReport::applied{"a", std::nullopt}}}};
  EXPECT_EQ(invalidated, (ActionExecution{ActionExecution::invalidated{}}));
  EXPECT_NE(invalidated, applied);
}

TEST(ExecutorVocabulary, AClipboardReportIsDerivedFromItsOutcome) {
  const ActionReport applied{ActionReport::applied{"a", std::nullopt}};
  const struct {
    const char* what;
    ClipboardOutcome outcome;
    ClipboardReport report;
  } rows[] = {
      {"consent off",
       {applied,
        {FallbackPath::ineligible{ClipboardIneligibility::consentOff}},
        RestoreOutcome::notNeeded,
        std::nullopt,
        false},
       {false, std::nullopt, true, false}},
      {"another ineligibility",
       {applied,
        {FallbackPath::ineligible{ClipboardIneligibility::notAccepted}},
        RestoreOutcome::notNeeded,
        std::nullopt,
        false},
       {false, std::nullopt, false, false}},
      {"pasted and accepted, the restore failed",
       {applied, {FallbackPath::pasted{}}, RestoreOutcome::failed, ClipboardNotice::restoreFailed, true},
       {true, ClipboardNotice::restoreFailed, false, true}},
      {"refused",
       {applied, {FallbackPath::refused{}}, RestoreOutcome::notNeeded, std::nullopt, false},
       {false, std::nullopt, false, false}},
  };
  for (const auto& row : rows) EXPECT_EQ(ClipboardReport::from(row.outcome), row.report) << row.what;
  EXPECT_NE((FallbackPath{FallbackPath::noSnapshot{SnapshotGap::changed}}),
            (FallbackPath{FallbackPath::noSnapshot{SnapshotGap::overBudget}}));
}

TEST(ExecutorVocabulary, PasteLookupsCompareByBothFieldsAndNameTheirCases) {
  using Menu = PasteLookupDiagnostic::Menu;
  EXPECT_EQ((PasteLookupDiagnostic{Menu::found, std::nullopt}), (PasteLookupDiagnostic{Menu::found, std::nullopt}));
  EXPECT_NE((PasteLookupDiagnostic{Menu::found, std::nullopt}),
            (PasteLookupDiagnostic{Menu::found, KeyboardPasteAvailability::available}));
  EXPECT_NE((PasteLookupDiagnostic{Menu::found, std::nullopt}), (PasteLookupDiagnostic{Menu::none, std::nullopt}));
  for (const auto menu : {Menu::found, Menu::none, Menu::several, Menu::unreadable, Menu::commandDisabled})
    EXPECT_EQ(pasteLookupMenu(rawValue(menu)), menu) << rawValue(menu);
  EXPECT_EQ(rawValue(Menu::commandDisabled), "commandDisabled");
  EXPECT_EQ(rawValue(KeyboardPasteAvailability::layoutUnavailable), "layoutUnavailable");
  EXPECT_EQ(pasteTransportKind("keyboard"), PasteTransportKind::keyboard);
  for (const auto* raw : {"", "Menu", "menu ", "paste"}) {
    EXPECT_EQ(pasteTransportKind(raw), std::nullopt) << raw;
    EXPECT_EQ(pasteLookupMenu(raw), std::nullopt) << raw;
    EXPECT_EQ(keyboardPasteAvailability(raw), std::nullopt) << raw;
  }
}

}  // namespace VelunorAgent::action_lease_test
