// The menu bar model over the core's own menu functions: what it sends the
// core, what it publishes, and what a chosen entry does.

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Simulated/memory_notification_center.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "menu_fixture.hpp"

namespace VelunorPresentation::menu_bar_model_test {
namespace {

using Intent = VelunorCore::MenuIntent;
using VelunorAgent::HoldToTalkKey;
using VelunorAgent::RegistrationStatus;
using VelunorAgent::SystemSettingsPane;
using VelunorCore::SettingsIntent;
using VelunorCore::SwitchOutcome;

class MenuModel : public ::testing::Test, protected Testing::MenuFixture {
 protected:
  bool updateRequired = false;
};

// The first menu is the core's for the starting facts; nothing is published
// while the model is made.
TEST_F(MenuModel, TheFirstMenuIsTheCoresForTheStartingFacts) {
  registration_->current = RegistrationStatus{RegistrationStatus::untrusted{HoldToTalkKey::fn}};
  microphone_->current = VelunorCore::MicrophoneAuthorization::denied;
  setupCompleted_ = false;
  auto made = services();
  made.dictationAvailable = false;
  const auto model = MenuBarModel::make(queue_, std::move(made));
  const auto inputs = VelunorCore::menuBarInputs(VelunorPorts::keyRegistration(registration_->current), false, false,
                                                 VelunorCore::MicrophoneAuthorization::denied);
  EXPECT_EQ(model->inputs(), inputs);
  EXPECT_EQ(model->state(), VelunorCore::menuBarState(inputs));
  EXPECT_FALSE(model->notifications());
}

// Each missing dictation closure reads as its neutral value.
TEST_F(MenuModel, MissingClosuresReadAsTheirNeutralValues) {
  struct Row {
    const char* name;
    bool recovery, copyRecovery, lastHeard, copyLastHeard, useHeard, busy;
    bool recoveryAvailable;
    std::optional<std::string> heard;
    bool usesHeardInstead, heardBusy;
  };
  const Row rows[] = {
      {"none", false, false, false, false, false, false, false, std::nullopt, false, false},
      {"recovery without copying", true, false, false, false, false, false, false, std::nullopt, false, false},
      {"recovery with copying", true, true, false, false, false, false, true, std::nullopt, false, false},
      {"heard without copying", false, false, true, false, false, false, false, std::nullopt, false, false},
      {"heard with copying", false, false, true, true, false, false, false, "hello there", false, false},
      {"replacement and busy", false, false, false, false, true, true, false, std::nullopt, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto model = make();
    if (row.recovery) model->recoveryAvailable = [] { return true; };
    if (row.copyRecovery) model->copyRecovery = [] { return true; };
    if (row.lastHeard) model->lastHeard = [] { return std::optional<std::string>("hello there"); };
    if (row.copyLastHeard) model->copyLastHeard = [] { return true; };
    if (row.useHeard)
      model->useHeardInstead = []() -> boost::asio::awaitable<SwitchOutcome> { co_return SwitchOutcome::switched; };
    if (row.busy) model->isBusy = [] { return true; };
    model->busyChanged();
    EXPECT_EQ(model->inputs().recoveryAvailable, row.recoveryAvailable);
    EXPECT_EQ(model->inputs().lastHeard, row.heard);
    EXPECT_EQ(model->inputs().usesHeardInstead, row.usesHeardInstead);
    EXPECT_EQ(model->inputs().heardBusy, row.heardBusy);
  }
}

TEST_F(MenuModel, AnUnchangedMenuIsNotPublishedAgain) {
  const auto model = make();
  model->busyChanged();
  model->progressChanged();
  EXPECT_TRUE(published_.empty());
  model->accountChanged("ada@example.com", false);
  ASSERT_EQ(published_.size(), 1U);
  EXPECT_EQ(entry("menu.account")->title, "ada@example.com");
  model->accountChanged("ada@example.com", false);
  EXPECT_EQ(published_.size(), 1U);
  model->accountChanged(std::nullopt, true);
  EXPECT_TRUE(std::holds_alternative<VelunorCore::MenuBarStatus::updateRequired>(model->state().status.value));
}

// Every intent the menu offers, with its effect and whether the menu is
// computed again after it (seen through the busy closure, which every
// recomputation reads).
TEST_F(MenuModel, EveryIntentHasItsEffect) {
  using VelunorCore::MainPane;
  struct Row {
    const char* name;
    std::function<void()> arrange;
    Intent intent;
    std::vector<WindowDestination> opened;
    std::vector<SystemSettingsPane> panes;
    std::vector<std::string> registration;
    std::vector<SettingsIntent> settingsSent;
    bool recomputes;
  };
  const auto untrusted = [this] {
    registration_->current = RegistrationStatus{RegistrationStatus::untrusted{HoldToTalkKey::fn}};
  };
  const auto failed = [this] {
    registration_->current = RegistrationStatus{
        RegistrationStatus::failed{HoldToTalkKey::fn, VelunorAgent::RegistrationFailure::tapUnavailable}};
  };
  const auto none = [] {};
  const std::vector<Row> rows{
      {"openSetup",
       [this] { setupCompleted_ = false; },
       Intent{Intent::openSetup{}},
       {WindowDestination{WindowDestination::setup{}}},
       {},
       {},
       {},
       false},
      {"openAccessibilitySettings",
       untrusted,
       Intent{Intent::openAccessibilitySettings{}},
       {},
       {SystemSettingsPane::accessibility},
       {},
       {},
       false},
      {"openMicrophoneSettings",
       [this] { microphone_->current = VelunorCore::MicrophoneAuthorization::denied; },
       Intent{Intent::openMicrophoneSettings{}},
       {},
       {SystemSettingsPane::microphone},
       {},
       {},
       false},
      {"retryHotkey", failed, Intent{Intent::retryHotkey{}}, {}, {}, {"retry"}, {}, false},
      {"pause", none, Intent{Intent::pause{}}, {}, {}, {"suspend"}, {}, true},
      {"dictionary",
       none,
       Intent{Intent::dictionary{}},
       {WindowDestination{WindowDestination::main{MainPane::dictionary}}},
       {},
       {},
       {},
       false},
      {"settings",
       none,
       Intent{Intent::settings{}},
       {WindowDestination{WindowDestination::settings{}}},
       {},
       {},
       {},
       false},
      {"account",
       none,
       Intent{Intent::account{}},
       {WindowDestination{WindowDestination::main{MainPane::account}}},
       {},
       {},
       {},
       false},
      {"reportProblem",
       none,
       Intent{Intent::reportProblem{}},
       {WindowDestination{WindowDestination::problemReport{}}},
       {},
       {},
       {},
       false},
      {"about", none, Intent{Intent::about{}}, {WindowDestination{WindowDestination::about{}}}, {}, {}, {}, false},
      {"checkForUpdates",
       none,
       Intent{Intent::checkForUpdates{}},
       {WindowDestination{WindowDestination::checkForUpdates{}}},
       {},
       {},
       {},
       false},
      {"openUpdate",
       [this] { updateRequired = true; },
       Intent{Intent::openUpdate{}},
       {WindowDestination{WindowDestination::update{}}},
       {},
       {},
       {},
       false},
      {"defaultTone",
       [this] { holdSettings(Testing::toneSettings()); },
       Intent{Intent::defaultTone{VelunorCore::SelectableWritingTone::friendly}},
       {},
       {},
       {},
       {SettingsIntent{SettingsIntent::defaultTone{VelunorCore::SelectableWritingTone::friendly}}},
       true},
      {"toneTryAgain",
       [this] { holdSettings(Testing::toneSettings(SettingsIntent{SettingsIntent::accountTryAgain{}})); },
       Intent{Intent::toneTryAgain{}},
       {},
       {},
       {},
       {SettingsIntent{SettingsIntent::accountTryAgain{}}},
       false},
      {"toneSignIn",
       [this] { holdSettings(Testing::toneSettings(SettingsIntent{SettingsIntent::signIn{}})); },
       Intent{Intent::toneSignIn{}},
       {},
       {},
       {},
       {SettingsIntent{SettingsIntent::signIn{}}},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    *this->registration_ = Testing::RecordingRegistration{};
    microphone_->current = VelunorCore::MicrophoneAuthorization::authorized;
    setupCompleted_ = true;
    writingStyle_ = nullptr;
    opened_.clear();
    settings_->opened.clear();
    updateRequired = false;
    row.arrange();
    const auto model = make();
    if (updateRequired) model->accountChanged(std::nullopt, true);
    int reads = 0;
    model->isBusy = [&reads] { return ++reads, false; };
    ASSERT_TRUE(VelunorCore::menuBarAllows(model->state(), row.intent));
    model->perform(row.intent);
    EXPECT_EQ(opened_, row.opened);
    EXPECT_EQ(settings_->opened, row.panes);
    EXPECT_EQ(registration_->calls, row.registration);
    EXPECT_EQ(reads > 0, row.recomputes);
    if (settingsScreen_ && writingStyle_) {
      EXPECT_EQ(settingsScreen_->sent(), row.settingsSent);
    }
    settingsScreen_ = nullptr;
  }
}

TEST_F(MenuModel, QuitAndTheCopiesOfTheLastDictation) {
  const auto model = make();
  model->perform(Intent{Intent::quit{}});
  EXPECT_EQ(quits_, 1);
  // Offered while recovery is possible; copying when it no longer is
  // copies nothing but still computes the menu again.
  bool recoverable = true;
  int copies = 0;
  int heardCopies = 0;
  model->recoveryAvailable = [&] { return recoverable; };
  model->copyRecovery = [&] { return ++copies, true; };
  model->lastHeard = [] { return std::optional<std::string>("the words"); };
  model->copyLastHeard = [&] { return ++heardCopies, true; };
  model->busyChanged();
  ASSERT_TRUE(entry("menu.copyLastDictation"));
  recoverable = false;
  const auto before = published_.size();
  model->perform(Intent{Intent::copyLastDictation{}});
  EXPECT_EQ(copies, 0);
  EXPECT_GT(published_.size(), before) << "the menu drops the copy entry";
  model->perform(Intent{Intent::copyWhatYouSaid{}});
  EXPECT_EQ(heardCopies, 1);
}

// An entry the menu does not offer does nothing: pause without a
// registered key suspends nothing.
TEST_F(MenuModel, AnIntentTheMenuDoesNotOfferDoesNothing) {
  registration_->current = RegistrationStatus{RegistrationStatus::noKey{}};
  const auto model = make();
  model->perform(Intent{Intent::pause{}});
  model->perform(Intent{Intent::resume{}});
  model->perform(Intent{Intent::retryHotkey{}});
  model->perform(Intent{Intent::openUpdate{}});
  EXPECT_TRUE(registration_->calls.empty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(model->inputs().personPaused);
}

TEST_F(MenuModel, ResumeAfterPauseLiftsThePersonsSuspension) {
  const auto model = make();
  model->perform(Intent{Intent::pause{}});
  EXPECT_TRUE(model->inputs().personPaused);
  ASSERT_TRUE(entry("menu.resume"));
  model->perform(Intent{Intent::resume{}});
  EXPECT_FALSE(model->inputs().personPaused);
  EXPECT_EQ(registration_->calls, (std::vector<std::string>{"suspend", "unsuspend"}));
  EXPECT_TRUE(entry("menu.pause"));
}

// A replacement that the test finishes when it wants: the closure waits on
// a timer that the test cancels.
class HeardReplacement : public MenuModel {
 protected:
  void arm(const std::shared_ptr<MenuBarModel>& model) {
    model->lastHeard = [] { return std::optional<std::string>("what was heard"); };
    model->copyLastHeard = [] { return true; };
    model->heardCopied = [this] { ++heardCopied_; };
    model->useHeardInstead = [this]() -> boost::asio::awaitable<SwitchOutcome> {
      ++started_;
      auto outcome = outcome_;
      auto waiting = waitForFinish();
      co_await std::move(waiting);
      co_return outcome;
    };
    model->lastHeardChanged();
  }
  boost::asio::awaitable<void> waitForFinish() {
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) { finish_ = [handler = std::move(handler)]() mutable { std::move(handler)(); }; },
        boost::asio::use_awaitable);
  }
  void finish() {
    ASSERT_TRUE(finish_);
    auto done = std::move(finish_);
    finish_ = nullptr;
    done();
    drain();
  }

  SwitchOutcome outcome_ = SwitchOutcome::switched;
  int started_ = 0;
  int heardCopied_ = 0;
  std::move_only_function<void()> finish_;
};

TEST_F(HeardReplacement, TwoRequestsInARowStartOneReplacement) {
  const auto model = make();
  arm(model);
  model->perform(Intent{Intent::useHeardInstead{}});
  EXPECT_TRUE(model->usingHeard());
  EXPECT_TRUE(model->inputs().heardBusy);
  ASSERT_TRUE(entry("menu.whatYouSaid.useInstead"));
  EXPECT_FALSE(entry("menu.whatYouSaid.useInstead")->enabled);
  model->perform(Intent{Intent::useHeardInstead{}});
  drain();
  EXPECT_EQ(started_, 1);
  finish();
  EXPECT_FALSE(model->usingHeard());
  EXPECT_TRUE(entry("menu.whatYouSaid.useInstead")->enabled);
}

TEST_F(HeardReplacement, OnlyACopyOfferedOutcomeMarksTheHeardTextCopied) {
  for (const auto outcome : {SwitchOutcome::switched, SwitchOutcome::unavailable, SwitchOutcome::copyOffered}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    heardCopied_ = 0;
    outcome_ = outcome;
    const auto model = make();
    arm(model);
    model->perform(Intent{Intent::useHeardInstead{}});
    drain();
    finish();
    const bool copied = outcome == SwitchOutcome::copyOffered;
    EXPECT_EQ(model->inputs().heardCopied, copied);
    EXPECT_EQ(heardCopied_, copied ? 1 : 0);
    EXPECT_EQ(entry("menu.whatYouSaid.copied") != nullptr, copied);
    // A new heard text clears the mark.
    model->lastHeardChanged();
    EXPECT_FALSE(model->inputs().heardCopied);
  }
}

TEST_F(HeardReplacement, AModelGoneBeforeTheAnswerIsNotTouched) {
  auto model = make();
  arm(model);
  model->perform(Intent{Intent::useHeardInstead{}});
  drain();
  model_.reset();
  model.reset();
  finish();
  EXPECT_EQ(heardCopied_, 0);
}

TEST_F(MenuModel, OpeningTheMenuRefreshesWhatIsReadOnDemand) {
  holdSettings(Testing::toneSettings());
  const auto model = make();
  front_ = VelunorAgent::ChosenApplication{"com.example.notes", "Notes"};
  microphone_->current = VelunorCore::MicrophoneAuthorization::denied;
  model->menuWillOpen();
  EXPECT_EQ(model->inputs().frontApp, (VelunorCore::MenuApp{"com.example.notes", "Notes"}));
  EXPECT_EQ(model->inputs().microphone, VelunorCore::MicrophoneAuthorization::denied);
  EXPECT_EQ(registration_->calls, (std::vector<std::string>{"refresh"}));
  EXPECT_EQ(settingsScreen_->sent(), (std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::accountShown{}}}));
  EXPECT_TRUE(std::holds_alternative<VelunorCore::MenuBarStatus::microphoneBlocked>(model->state().status.value));
  front_ = std::nullopt;
  model->menuWillOpen();
  EXPECT_EQ(model->inputs().frontApp, std::nullopt);
}

// The tone submenu follows the settings screen as it changes, each change
// seen once the store publishes it.
TEST_F(MenuModel, TheToneSubmenuFollowsTheSettingsScreen) {
  holdSettings(VelunorCore::SettingsState{});
  const auto model = make();
  EXPECT_FALSE(entry("menu.defaultTone"));
  publishSettings(Testing::toneSettings());
  ASSERT_TRUE(entry("menu.defaultTone"));
  EXPECT_TRUE(entry("menu.defaultTone.formal")->selected);
  publishSettings(Testing::toneSettings(std::nullopt, VelunorCore::SelectableWritingTone::friendly));
  EXPECT_TRUE(entry("menu.defaultTone.friendly")->selected);
  EXPECT_FALSE(entry("menu.defaultTone.formal")->selected);
}

TEST_F(MenuModel, RegistrationChangesReachTheMenuAndTheMicrophoneIsReadAgain) {
  const auto model = make();
  microphone_->current = VelunorCore::MicrophoneAuthorization::denied;
  model->registrationChanged(RegistrationStatus{RegistrationStatus::untrusted{HoldToTalkKey::fn}});
  EXPECT_EQ(model->inputs().registration,
            VelunorPorts::keyRegistration(RegistrationStatus{RegistrationStatus::untrusted{HoldToTalkKey::fn}}));
  EXPECT_EQ(model->inputs().microphone, VelunorCore::MicrophoneAuthorization::denied);
  ASSERT_FALSE(published_.empty());
  EXPECT_EQ(model->state().icon, VelunorCore::MenuBarIcon::off);
}

TEST_F(MenuModel, ThePhaseMovesTheIconThroughListening) {
  const auto model = make();
  model->observe(VelunorCore::DictationPhase{VelunorCore::DictationPhase::listening{{}, std::nullopt}});
  EXPECT_EQ(model->state().icon, VelunorCore::MenuBarIcon::listening);
  model->observe(VelunorCore::DictationPhase{VelunorCore::DictationPhase::idle{true}});
  EXPECT_EQ(model->state().icon, VelunorCore::MenuBarIcon::idle);
}

// With a notifier the model owns a notification policy: it tells it the
// trust at creation and at each recomputation, and passes update changes
// on; without one an update change does nothing.
TEST_F(MenuModel, TheNotificationPolicyHearsTrustAndUpdates) {
  {
    const auto model = make();
    model->updateChanged(VelunorShellSupport::UpdateState{VelunorShellSupport::UpdateState::ready{{"2.0", "200"}, ""}});
    EXPECT_FALSE(model->notifications());
    EXPECT_TRUE(published_.empty());
  }
  VelunorPlatform::Simulated::MemoryNotificationCenter center(queue_);
  center.setAuthorizationStatus(VelunorPlatform::NotificationAuthorizationStatus::authorized);
  const auto recording = std::make_shared<Testing::RecordingNotifying>(
      VelunorAgent::UserNotificationCenterNotifier::create(center, queue_), queue_);
  notifier_ = recording;
  registration_->current = RegistrationStatus{RegistrationStatus::untrusted{HoldToTalkKey::fn}};
  const auto model = make();
  ASSERT_TRUE(model->notifications());
  const auto settled = [&] { return model->notifications()->policy().settled(); };
  recording->runUntil(settled);
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"authorization", "post accessibilityLost"}));
  model->registrationChanged(RegistrationStatus{RegistrationStatus::registered{HoldToTalkKey::fn}});
  recording->runUntil(settled);
  model->updateChanged(VelunorShellSupport::UpdateState{VelunorShellSupport::UpdateState::ready{{"2.0", "200"}, ""}});
  recording->runUntil(settled);
  EXPECT_EQ(recording->calls,
            (std::vector<std::string>{"authorization", "post accessibilityLost", "withdraw accessibilityLost",
                                      "authorization", "post updateReady"}));
}

}  // namespace
}  // namespace VelunorPresentation::menu_bar_model_test
