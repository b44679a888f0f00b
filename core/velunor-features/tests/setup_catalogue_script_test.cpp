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
  for (const auto& c :
       {Case{"the expected revision", 0, false, Profession::vet, 10},
        Case{"changed elsewhere", 1, false, std::nullopt, 10}, Case{"a failure set", 0, true, std::nullopt, 9}}) {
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

namespace velunor::features::setup::catalogue_script_test {

using client::error::IdentityFailure;
using SignIn = g::SetupSignInIntent;
using g::SetupSignInScreen;

void sign_in(Script& script, SignIn intent) { script.intent(state::screen_intent(std::move(intent))); }

TEST(SetupCatalogueScript, UsesQueuedAdditionsOnceEachThenAddsThisDevice) {
  Script script = signed_in(false);
  script.addition_answers.push_back(std::unexpected(fixture::identity(IdentityFailure::offline)));
  script.addition_answers.push_back(std::unexpected(fixture::device_limit(3)));
  script.take({flow::SetupInput::Start{}});
  ASSERT_EQ(page<g::SetupPage::signIn>(script).screen, SetupSignInScreen::approval);
  std::vector<std::string> notices;
  for (int attempt = 0; attempt < 2; ++attempt) {
    sign_in(script, {SignIn::addThisDevice{}});
    const auto refused = page<g::SetupPage::signIn>(script);
    EXPECT_EQ(refused.screen, SetupSignInScreen::approval);
    ASSERT_TRUE(refused.notice);
    notices.push_back(refused.notice->message);
  }
  EXPECT_NE(notices[0], notices[1]);
  EXPECT_NE(notices[1].find('3'), std::string::npos) << notices[1];
  EXPECT_TRUE(script.addition_answers.empty());
  // With the queue empty the addition succeeds and the flow walks on.
  sign_in(script, {SignIn::addThisDevice{}});
  EXPECT_NE(script.state().page.value.index(), fixture::kSignIn);
}

TEST(SetupCatalogueScript, AnswersTheEmailCodeRequestAndTheCodeItChecks) {
  struct Case {
    const char* name;
    std::optional<IdentityFailure> request;
    std::optional<IdentityFailure> code;
    SetupSignInScreen screen;
    bool notice;
  };
  for (const auto& c :
       {Case{"both answered", std::nullopt, std::nullopt, SetupSignInScreen::approval, false},
        Case{"the address refused", IdentityFailure::emailRejected, std::nullopt, SetupSignInScreen::emailEntry, true},
        Case{"the code refused", std::nullopt, IdentityFailure::codeIncorrect, SetupSignInScreen::code, true}}) {
    SCOPED_TRACE(c.name);
    Script script = Script::desktop(document());
    script.code_request_failure = c.request;
    script.code_failure = c.code;
    script.take({flow::SetupInput::Start{}});
    sign_in(script, {SignIn::chooseEmail{}});
    script.intent({g::SetupScreenIntent::address{"a@example.org"}});
    sign_in(script, {SignIn::sendCode{}});
    EXPECT_EQ(script.code_requests, 1U);
    script.intent({g::SetupScreenIntent::code{"123456"}});
    const auto shown = page<g::SetupPage::signIn>(script);
    EXPECT_EQ(shown.screen, c.screen);
    EXPECT_EQ(shown.notice.has_value(), c.notice);
  }
}

using Privacy = g::SetupPrivacyIntent;

// A script that walks straight to the privacy page: everything granted, a
// key chosen and the practice done.
Script before_privacy() {
  Script script = signed_in(true);
  script.launch.trusted = true;
  script.local.first_dictation = g::StoredFirstDictation::practised;
  script.local.hold_key = context::HoldKey::fn;
  script.local.hold_keys = {context::HoldKey::fn};
  return script;
}

std::optional<g::SetupScreenToggle> context_toggle(const Script& script) {
  const auto shown = page<g::SetupPage::privacy>(script);
  const auto at = std::ranges::find(shown.toggles, "setup.privacy.context", &g::SetupScreenToggle::id);
  if (at == shown.toggles.end()) return std::nullopt;
  return *at;
}

TEST(SetupCatalogueScript, ServesThePrivacyPreferencesAndAcceptsEverySave) {
  Script script = before_privacy();
  script.context_enabled = true;
  script.take({flow::SetupInput::Start{}});
  ASSERT_EQ(script.state().page.value.index(), fixture::kPrivacy);
  ASSERT_TRUE(context_toggle(script));
  EXPECT_TRUE(context_toggle(script)->on);
  // Each save is accepted at the revision it carried plus one, so the next
  // save, made at that revision, is accepted too.
  for (const bool on : {false, true, false}) {
    script.intent(state::screen_intent(Privacy{Privacy::setContext{on}}));
    const auto toggle = context_toggle(script);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->on, on);
    EXPECT_FALSE(toggle->busy);
    EXPECT_FALSE(page<g::SetupPage::privacy>(script).notice);
  }
}

TEST(SetupCatalogueScript, AFailedPrivacyReadFailsEveryRead) {
  Script script = before_privacy();
  script.privacy_failure = features::fixture::transport_unavailable();
  script.take({flow::SetupInput::Start{}});
  ASSERT_EQ(script.state().page.value.index(), fixture::kPrivacy);
  EXPECT_TRUE(page<g::SetupPage::privacy>(script).notice);
  script.intent(state::screen_intent(Privacy{Privacy::tryAgain{}}));
  EXPECT_TRUE(page<g::SetupPage::privacy>(script).notice);
  EXPECT_FALSE(context_toggle(script));
}

}  // namespace velunor::features::setup::catalogue_script_test
