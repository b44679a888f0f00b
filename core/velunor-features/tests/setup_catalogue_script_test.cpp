// The scripted world the setup examples run in: each effect answered from
// the script's own state, held kinds left waiting, queues used once each.

#include <gtest/gtest.h>

#include <variant>

#include "setup_fixture.hpp"
#include "velunor/features/testing/setup/setup_script.hpp"

namespace velunor::features::setup::catalogue_script_test {

using catalogue::Script;
using catalogue::SetupFixture;
using fixture::kAccessibility;
using fixture::kSignIn;
namespace g = generated;
using A = g::SetupAccessibilityIntent;

SetupFixture document() {
  auto parsed = SetupFixture::parse(R"({
    "address": "a@example.org", "partialCode": "12", "wholeCode": "123456",
    "thisDevice": {"name": "Desk", "chip": "C1", "system": "S1"},
    "thisPhone": {"name": "Phone", "chip": null, "system": "S2"},
    "deviceId": "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f",
    "noChip": {"name": "Old", "chip": null, "system": "S3"},
    "atLaunch": {"name": "Waiting", "chip": "C4", "system": "S4"},
    "deviceLimit": 3, "practice": {"words": 7, "seconds": 4}, "contextRevision": 9})");
  EXPECT_TRUE(parsed);
  return parsed.value_or(SetupFixture{});
}

template <class PageCase>
auto page(const Script& script) {
  const auto state = script.state();
  const auto* p = std::get_if<PageCase>(&state.page.value);
  EXPECT_TRUE(p) << "page case " << state.page.value.index();
  return p ? p->page : decltype(p->page){};
}

Script signed_in(bool enrolled) {
  Script script = Script::desktop(document());
  script.launch.signed_in = true;
  script.launch.enrolled = enrolled;
  return script;
}

TEST(SetupCatalogueScript, AsksApprovalForThisDeviceUnlessEnrolledOrAQueuedAnswerSaysOtherwise) {
  Script asked = signed_in(false);
  asked.take({flow::SetupInput::Start{}});
  EXPECT_EQ(page<g::SetupPage::signIn>(asked).screen, g::SetupSignInScreen::approval);

  // Enrolled, or told so once by the queue, the flow walks on past sign-in.
  Script enrolled = signed_in(true);
  enrolled.take({flow::SetupInput::Start{}});
  EXPECT_NE(enrolled.state().page.value.index(), kSignIn);

  Script queued = signed_in(false);
  queued.approval_answers.push_back(DeviceAddition{DeviceAddition::Enrolled{}});
  queued.take({flow::SetupInput::Start{}});
  EXPECT_NE(queued.state().page.value.index(), kSignIn);
  EXPECT_TRUE(queued.approval_answers.empty());
}

TEST(SetupCatalogueScript, AHeldKindIsLeftWaitingWhileTheRestIsAnswered) {
  Script script = signed_in(true);
  script.held = catalogue::held::devices;
  script.take({flow::SetupInput::Start{}});
  // The identity check was answered, the device check never was.
  const auto held = page<g::SetupPage::signIn>(script);
  EXPECT_NE(held.screen, g::SetupSignInScreen::approval);
  EXPECT_NE(held.screen, g::SetupSignInScreen::welcome);
}

TEST(SetupCatalogueScript, QueuedOpenAnswersAreUsedInTurnThenSettingsOpen) {
  Script script = signed_in(true);
  script.open_answers = {true, false, true};
  script.take({flow::SetupInput::Start{}});
  ASSERT_EQ(script.state().page.value.index(), kAccessibility);
  const auto open = [&](A intent) {
    script.intent(state::screen_intent(intent));
    return page<g::SetupPage::accessibility>(script).notice.has_value();
  };
  EXPECT_FALSE(open(A::openSettings));
  EXPECT_TRUE(open(A::openSettings));
  EXPECT_FALSE(open(A::tryAgain));
  EXPECT_TRUE(script.open_answers.empty());
  EXPECT_FALSE(open(A::openSettings));
}

TEST(SetupCatalogueScript, AppliesLocalChangesToItsOwnValues) {
  Script script = signed_in(true);
  script.take({flow::SetupInput::Start{}});
  script.intent(state::screen_intent(A::later));
  ASSERT_EQ(script.state().page.value.index(), fixture::kShortcut);
  ASSERT_FALSE(script.local.hold_key);
  script.intent(state::screen_intent(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}));
  ASSERT_TRUE(script.local.hold_key);
  EXPECT_EQ(script.local.hold_keys, std::vector<context::HoldKey>{*script.local.hold_key});
}

}  // namespace velunor::features::setup::catalogue_script_test

namespace velunor::features::setup::catalogue_script_test {

using PI = g::SetupProfessionIntent;
using protocol::generated::Profession;

// A script on the profession page, the profession read at revision 9.
Script on_profession() {
  Script script = signed_in(true);
  script.with_profession();
  script.take({flow::SetupInput::Start{}});
  EXPECT_EQ(script.state().page.value.index(), fixture::kProfession);
  script.intent(state::screen_intent(PI{PI::choose{Profession::vet}}));
  return script;
}

TEST(SetupCatalogueScript, SavesTheProfessionOnlyAtTheRevisionItHolds) {
  struct Case {
    const char* name;
    std::int64_t raised = 0;
    bool failure = false;
    std::optional<Profession> stored;
    std::int64_t revision = 0;
  };
  for (const auto& c : {Case{"the expected revision", 0, false, Profession::vet, 10},
                        Case{"changed elsewhere", 1, false, std::nullopt, 10},
                        Case{"a failure set", 0, true, std::nullopt, 9}}) {
    SCOPED_TRACE(c.name);
    Script script = on_profession();
    script.revision += c.raised;
    if (c.failure) script.profession_failure = fixture::identity(client::error::IdentityFailure::offline);
    script.intent(state::screen_intent(PI{PI::continue_{}}));
    EXPECT_EQ(script.profession, c.stored);
    EXPECT_EQ(script.revision, c.revision);
    // A failure is used for one save only.
    EXPECT_FALSE(script.profession_failure);
  }
}

TEST(SetupCatalogueScript, AFailedSignOutFailsOnceThenSignsOut) {
  Script script = signed_in(false);
  script.sign_out_failure = fixture::identity(client::error::IdentityFailure::storage);
  script.take({flow::SetupInput::Start{}});
  ASSERT_EQ(page<g::SetupPage::signIn>(script).screen, g::SetupSignInScreen::approval);
  script.intent(state::screen_intent(g::SetupSignInIntent{g::SetupSignInIntent::notNow{}}));
  const auto failed = page<g::SetupPage::signIn>(script);
  EXPECT_FALSE(script.sign_out_failure);
  script.intent(state::screen_intent(g::SetupSignInIntent{g::SetupSignInIntent::notNow{}}));
  const auto signed_out = page<g::SetupPage::signIn>(script);
  EXPECT_EQ(failed.screen, g::SetupSignInScreen::approval);
  EXPECT_TRUE(failed.notice.has_value());
  EXPECT_NE(signed_out.screen, g::SetupSignInScreen::approval) << static_cast<int>(signed_out.screen);
}

}  // namespace velunor::features::setup::catalogue_script_test
