#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "setup_fixture.hpp"

namespace velunor::features::setup::flow_test {

using namespace fixture;  // NOLINT(google-build-using-namespace): the fixture is this file's vocabulary

TEST(SetupFlow, AnAccountCompletedOnThisDeviceGoesStraightToTheDonePage) {
  Driver d;
  d.signed_in();
  const auto effects = d.read(ready(true));
  EXPECT_EQ(d.page_index(), kDone);
  EXPECT_FALSE(writes(effects, {g::SetupLocalChange::setupCompleted{}}));
  EXPECT_FALSE(has<SetupEffect::ReadProfession>(effects));
}

// Signs a new device in to an account that has another active device.
SetupEffects join_account(Driver& d, SetupReadings readings) {
  d.send({SetupInput::Start{}});
  d.send({SetupInput::IdentityChecked{d.sign_in_generation(), false, false, true}});
  d.send({SetupInput::DeviceChecked{
      d.sign_in_generation(), sign_in::DeviceAddition{sign_in::DeviceAddition::NeedsApproval{{"Studio", {}, {}}}}}});
  EXPECT_EQ(d.page<g::SetupPage::signIn>().screen, g::SetupSignInScreen::approval);
  d.step(g::SetupSignInIntent{g::SetupSignInIntent::addThisDevice{}});
  const auto approved = d.send({SetupInput::DeviceApproved{
      d.sign_in_generation(),
      DeviceApproval{bootstrap({samples::device(samples::kFirstDevice), samples::device(samples::kSecondDevice)}),
                     u"second"}}});
  EXPECT_TRUE(has<SetupEffect::AdoptAccount>(approved));
  return d.read(std::move(readings));
}

TEST(SetupFlow, ADeviceJoiningAnAccountInUseGetsAFreePresetAndSkipsPrivacy) {
  struct Case {
    const char* name;
    shortcut::KeyConflicts conflicts;
    std::optional<K> written;
  };
  const Case cases[] = {
      {"no conflicts", {}, K::fn},
      {"fn taken", {{K::fn, g::KeyConflict::globeStartsDictation}}, K::rightCommand},
      {"every preset taken",
       {{K::fn, g::KeyConflict::globeShowsEmoji},
        {K::rightCommand, g::KeyConflict::systemShortcut},
        {K::optionSpace, g::KeyConflict::systemShortcut}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto facts = Driver::mac_facts();
    facts.has_profession_port = false;
    Driver d(facts);
    auto readings = ready();
    readings.local.hold_key.reset();
    readings.local.hold_keys.clear();
    readings.local.privacy_seen = false;
    readings.conflicts = c.conflicts;
    const auto effects = join_account(d, readings);
    std::vector<g::SetupLocalChange> keys;
    for (const auto& w : all_of<SetupEffect::WriteLocal>(effects)) {
      if (std::holds_alternative<g::SetupLocalChange::holdKey>(w.change.value)) keys.push_back(w.change);
    }
    if (c.written) {
      EXPECT_EQ(keys, std::vector<g::SetupLocalChange>{{g::SetupLocalChange::holdKey{*c.written}}});
      EXPECT_EQ(d.page_index(), kDone);
      EXPECT_TRUE(writes(effects, {g::SetupLocalChange::setupCompleted{}}));
    } else {
      EXPECT_TRUE(keys.empty());
      EXPECT_EQ(d.page_index(), kShortcut);
    }
    EXPECT_TRUE(writes(effects, {g::SetupLocalChange::privacySeen{}}));
  }
}

TEST(SetupFlow, AMacWithEverythingInPlaceEndsOnTheDonePageAfterTheProfession) {
  Driver d;
  d.signed_in();
  d.read(ready());
  EXPECT_EQ(d.page_index(), kProfession);
  const auto after = d.past_profession(ready());
  EXPECT_EQ(d.page_index(), kDone);
  EXPECT_TRUE(writes(after, {g::SetupLocalChange::setupCompleted{}}));
}

TEST(SetupFlow, OnlyTheReadOfTheLatestWalkWalks) {
  auto readings = ready();
  readings.local.hold_key.reset();
  Driver d;
  d.past_profession(readings);
  ASSERT_EQ(d.page_index(), kShortcut);
  d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}});
  const auto first = *d.last_read();
  d.intent({SI::windowClosed{}});
  d.intent({SI::windowOpened{}});
  const auto second = *d.last_read();
  ASSERT_NE(first.generation, second.generation);

  d.send({SetupInput::Read{first.purpose, {}, 0, ready(true), first.generation}});
  EXPECT_NE(d.page_index(), kDone);
  d.send({SetupInput::Read{second.purpose, {}, 0, ready(true), second.generation}});
  EXPECT_EQ(d.page_index(), kDone);
}

TEST(SetupFlow, AccountDeletionOnAnyStepEndsTheHotkeySessionAndShowsSignIn) {
  struct Case {
    const char* name;
    SetupReadings readings;
    std::size_t page;
  };
  auto no_key = ready();
  no_key.local.hold_key.reset();
  auto unseen = ready();
  unseen.local.privacy_seen = false;
  auto denied = ready();
  denied.microphone = MicrophoneAuthorization::Denied;
  const Case cases[] = {
      {"microphone", denied, kMicrophone},
      {"shortcut", no_key, kShortcut},
      {"privacy", unseen, kPrivacy},
      {"done", ready(true), kDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.past_profession(c.readings);
    ASSERT_EQ(d.page_index(), c.page);
    const auto effects = d.intent({SI::accountDeletionPending{}});
    EXPECT_EQ(last_of<SetupEffect::HotkeySession>(effects), SetupEffect::HotkeySession{false});
    const auto page = d.page<g::SetupPage::signIn>();
    EXPECT_EQ(page.screen, g::SetupSignInScreen::signedOut);
    ASSERT_TRUE(page.notice);
    EXPECT_EQ(page.notice->message, "Your account is being deleted.");
    const auto signals = all_of<SetupEffect::Signal>(effects);
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals[0].signal, g::SetupSignal::progress);
    EXPECT_EQ(signals[1].signal, g::SetupSignal::deletionPending);
  }
}

TEST(SetupFlow, ReopeningAWindowClosedMidSetupDecidesAgainFromSignIn) {
  auto no_key = ready();
  no_key.local.hold_key.reset();
  Driver d;
  d.past_profession(no_key);
  ASSERT_EQ(d.page_index(), kShortcut);

  const auto closed = d.intent({SI::windowClosed{}});
  EXPECT_TRUE(has<SetupEffect::StopKeys>(closed));
  EXPECT_EQ(last_of<SetupEffect::PauseHotkey>(closed), SetupEffect::PauseHotkey{false});
  EXPECT_EQ(d.page_index(), kBlank);

  const auto opened = d.intent({SI::windowOpened{}});
  ASSERT_TRUE(last_of<SetupEffect::Read>(opened));
  EXPECT_EQ(last_of<SetupEffect::Read>(opened)->purpose, effect::ReadPurpose::walkToSignIn);
  // The key was stored elsewhere meanwhile: the shortcut page is not shown again.
  d.read(ready(true));
  EXPECT_EQ(d.page_index(), kDone);
}

TEST(SetupFlow, AStateReadDuringAWalkShowsThePageFrozenWhenItBegan) {
  auto unseen = ready();
  unseen.local.privacy_seen = false;
  Driver d;
  d.past_profession(unseen);
  const auto before = d.state();
  ASSERT_EQ(d.page_index(), kPrivacy);

  // Finishing hides the step's page at once; the walk keeps showing it.
  d.step(g::SetupPrivacyIntent{g::SetupPrivacyIntent::finish{}});
  EXPECT_EQ(d.state(), before);
  d.read(ready(true));
  EXPECT_EQ(d.page_index(), kDone);
}

TEST(SetupFlow, TheHotkeyIsPausedExactlyWhileTheShortcutStepIsShown) {
  auto no_key = ready();
  no_key.local.hold_key.reset();
  no_key.microphone = MicrophoneAuthorization::Denied;
  Driver d;
  const auto on_microphone = d.past_profession(no_key);
  EXPECT_EQ(last_of<SetupEffect::PauseHotkey>(on_microphone), SetupEffect::PauseHotkey{false});

  auto granted = no_key;
  granted.microphone = MicrophoneAuthorization::Authorized;
  d.step(g::SetupMicrophoneIntent::openSettings);
  d.intent({SI::activated{}});
  // The recheck sees the grant; the Mac waits for Continue.
  EXPECT_FALSE(has<SetupEffect::PauseHotkey>(d.read(granted)));
  d.step(g::SetupMicrophoneIntent::continueSetup);
  const auto on_shortcut = d.read(granted);
  ASSERT_EQ(d.page_index(), kShortcut);
  EXPECT_EQ(last_of<SetupEffect::PauseHotkey>(on_shortcut), SetupEffect::PauseHotkey{true});

  d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}});
  const auto done = d.read(ready(true));
  EXPECT_EQ(last_of<SetupEffect::PauseHotkey>(done), SetupEffect::PauseHotkey{false});
}

TEST(SetupFlow, AFailedSignOutOnTheDonePageStartsThePracticeAgain) {
  Driver d;
  const auto done = d.on_done();
  ASSERT_EQ(d.page_index(), kDone);
  ASSERT_TRUE(has<SetupEffect::StartPractice>(done));

  const auto signing_out = d.step(g::SetupSignInIntent{g::SetupSignInIntent::signOut{}});
  ASSERT_TRUE(has<SetupEffect::SignOut>(signing_out));
  EXPECT_LT(position<SetupEffect::StopPractice>(signing_out), position<SetupEffect::SignOut>(signing_out));
  EXPECT_TRUE(std::ranges::all_of(d.page<g::SetupPage::done>().controls, [](const auto& c) { return !c.enabled; }));

  const auto failed = d.send({SetupInput::SignedOut{d.sign_in_generation(), identity(IdentityFailure::storage)}});
  EXPECT_TRUE(has<SetupEffect::StartPractice>(failed));
  const auto page = d.page<g::SetupPage::done>();
  ASSERT_TRUE(page.sign_in_notice);
  EXPECT_EQ(page.sign_in_notice->message, "Velunor couldn't finish signing out.");
  ASSERT_TRUE(page.sign_in_notice->action);
  EXPECT_EQ(page.sign_in_notice->action->id, "setup.done.notice.tryAgain");
}

// ---- The published record ---------------------------------------------------------

TEST(SetupRecord, TheMacNeverShowsProgress) {
  Driver d;
  EXPECT_FALSE(d.state().progress);
  d.signed_in();
  EXPECT_FALSE(d.state().progress);
  auto denied = ready();
  denied.microphone = MicrophoneAuthorization::Denied;
  d.past_profession(denied);
  ASSERT_EQ(d.page_index(), kMicrophone);
  EXPECT_FALSE(d.state().progress);
}

TEST(SetupRecord, ThePhoneCountsItsPagesOutOfFive) {
  Driver d(Driver::phone_facts());
  d.send({SetupInput::Start{}});
  d.send({SetupInput::IdentityChecked{d.sign_in_generation(), true, true, false}});
  ASSERT_EQ(d.page<g::SetupPage::signIn>().screen, g::SetupSignInScreen::welcome);
  EXPECT_FALSE(d.state().progress);

  d.step(g::SetupSignInIntent{g::SetupSignInIntent::chooseEmail{}});
  EXPECT_EQ(d.state().progress, (g::SetupProgress{1, 5, "Your account"}));

  Driver approval(Driver::phone_facts());
  approval.send({SetupInput::Start{}});
  approval.send({SetupInput::IdentityChecked{approval.sign_in_generation(), true, true, true}});
  approval.send({SetupInput::DeviceChecked{
      approval.sign_in_generation(),
      sign_in::DeviceAddition{sign_in::DeviceAddition::NeedsApproval{{"Ada's iPhone", {}, "iOS 18"}}}}});
  EXPECT_EQ(approval.state().progress, (g::SetupProgress{2, 5, "This iPhone"}));
}

TEST(SetupRecord, ThePhoneDonePageHasNoBadgeKeyCapsOrPractice) {
  auto facts = Driver::phone_facts();
  Driver d(facts);
  SetupReadings readings = ready(true);
  readings.local.hold_key.reset();
  d.on_done(readings);
  const auto page = d.page<g::SetupPage::done>();
  EXPECT_EQ(page.heading, "You’re ready");
  EXPECT_FALSE(page.badge);
  EXPECT_TRUE(page.key_caps.empty());
  EXPECT_FALSE(page.practice);
  EXPECT_TRUE(page.cards.empty());
  EXPECT_EQ(page.steps.size(), 2u);
  EXPECT_EQ(ids(page.controls), (std::vector<std::string>{"setup.done.tryInMessages", "setup.done.startUsing"}));
}

TEST(SetupRecord, TheMacDonePageNamesTheKeyAndDropsThePracticeForAHotkeyProblem) {
  Driver d;
  d.on_done();
  auto page = d.page<g::SetupPage::done>();
  EXPECT_EQ(page.heading, "Velunor is ready");
  EXPECT_EQ(page.badge, "Setup complete");
  EXPECT_EQ(page.key_caps, std::vector<std::string>{"right ⌘"});
  ASSERT_TRUE(page.practice);
  EXPECT_EQ(page.practice->hint,
            (std::vector<protocol::copy::TextSegment>{
                protocol::copy::TextSegment::text("Hold "), protocol::copy::TextSegment::key("right ⌘"),
                protocol::copy::TextSegment::text(" and say \"Hello, Velunor\"")}));
  EXPECT_EQ(page.practice->phase, g::FirstDictationPhase::ready);

  d.intent({SI::registrationChanged{{g::KeyRegistration::failed{K::rightCommand}}}});
  page = d.page<g::SetupPage::done>();
  ASSERT_TRUE(page.hotkey_notice);
  EXPECT_EQ(page.hotkey_notice->message, "Velunor couldn't listen for right ⌘.");
  ASSERT_TRUE(page.hotkey_notice->action);
  EXPECT_EQ(page.hotkey_notice->action->id, "setup.done.retryHotkey");
  EXPECT_FALSE(page.practice);
  EXPECT_TRUE(has<SetupEffect::RetryHotkey>(d.step(g::SetupDoneIntent::retryHotkey)));
}

}  // namespace velunor::features::setup::flow_test
