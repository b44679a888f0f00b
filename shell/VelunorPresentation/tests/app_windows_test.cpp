#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "VelunorPresentation/move_to_applications_views.hpp"
#include "VelunorPresentation/sheet_keys.hpp"
#include "app_windows_fixture.hpp"
#include "heard_sink.hpp"

namespace VelunorPresentation::app_windows_test {
namespace {

namespace Platform = VelunorPlatform;
namespace Style = VelunorPlatform::WindowStyle;
using Testing::countOf;
using VelunorCore::MainPane;
using VelunorCore::ProblemReportIntent;
using VelunorCore::SettingsIntent;
using VelunorCore::SettingsPane;
using VelunorCore::SetupScreenIntent;
using VelunorCore::UpdateWindowIntent;

const WindowDestination toSetup{WindowDestination::setup{}};
const WindowDestination toUpdate{WindowDestination::update{}};
const WindowDestination toCheck{WindowDestination::checkForUpdates{}};
const WindowDestination toReport{WindowDestination::problemReport{}};
const WindowDestination toMove{WindowDestination::moveToApplications{}};

// The destination that shows each kind.
WindowDestination destinationOf(AppWindowKind kind) {
  switch (kind) {
    case AppWindowKind::setup:
      return toSetup;
    case AppWindowKind::main:
      return {WindowDestination::main{MainPane::home}};
    case AppWindowKind::about:
      return {WindowDestination::about{}};
    case AppWindowKind::update:
      return toUpdate;
    case AppWindowKind::problemReport:
      return toReport;
    case AppWindowKind::moveToApplications:
      return toMove;
  }
  return toSetup;
}

class AppWindowsTest : public ::testing::Test, protected Testing::AppWindowsFixture {};

TEST_F(AppWindowsTest, EachKindIsMadeOnItsFirstRequestAsItsRowOfTheTableSays) {
  struct Row {
    AppWindowKind kind;
    double width;
    double height;
    std::uint64_t style;
    std::string title;
    bool hiddenTitle;
  };
  const std::uint64_t plain = Style::titled | Style::closable;
  const std::vector<Row> rows{
      {AppWindowKind::setup, 600, 600, plain | Style::fullSizeContentView, "Velunor", true},
      {AppWindowKind::main, 820, 500, plain | Style::miniaturizable | Style::resizable, "Velunor", false},
      {AppWindowKind::about, 360, 232, plain | Style::fullSizeContentView, "About Velunor", true},
      {AppWindowKind::update, 560, 300, plain | Style::fullSizeContentView, "Velunor", true},
      {AppWindowKind::problemReport, 560, 640, plain, "Report a problem", false},
      {AppWindowKind::moveToApplications, 560, 300, plain | Style::fullSizeContentView, "Velunor", true},
  };
  make();
  ASSERT_EQ(rows.size(), allAppWindowKinds.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title + " " + std::to_string(static_cast<int>(row.kind)));
    EXPECT_EQ(owner_->window(row.kind), nullptr) << "never made before it is asked for";
    owner_->open(destinationOf(row.kind));
    const auto* window = owner_->window(row.kind);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(presented_.empty());
    EXPECT_EQ(presented_.back(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->styleMask(), row.style);
    EXPECT_EQ(window->setup().backing, Platform::WindowBacking::buffered);
    EXPECT_TRUE(window->setup().deferred);
    EXPECT_EQ(window->contentRect().width, row.width);
    EXPECT_EQ(window->contentRect().height, row.height);
    EXPECT_EQ(window->frame().midX(), 720);
    EXPECT_EQ(window->frame().midY(), 450);
    EXPECT_EQ(window->title, row.title);
    EXPECT_EQ(window->appearance, std::optional<std::string>("light"));
    EXPECT_EQ(window->titleVisibility,
              row.hiddenTitle ? Platform::WindowTitleVisibility::hidden : Platform::WindowTitleVisibility::visible);
    EXPECT_EQ(window->transparentTitleBar, row.hiddenTitle);
    EXPECT_FALSE(window->releasedWhenClosed);
    EXPECT_FALSE(window->restoredWithSession);
    EXPECT_EQ(window->delegate.lock(), owner_);
    ASSERT_NE(window->contentView(), nullptr);
    EXPECT_EQ(window->contentView()->frame().width, row.width);
  }
}

TEST_F(AppWindowsTest, AWindowClosedAndMovedIsTheSameWindowWithTheSameContentWhereTheUserLeftIt) {
  make();
  for (const auto kind : allAppWindowKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    owner_->open(destinationOf(kind));
    auto* first = owner_->window(kind);
    ASSERT_NE(first, nullptr);
    const auto content = first->contentView();
    first->setFrame({10, 20, first->frame().width, first->frame().height}, false);
    first->close();
    EXPECT_FALSE(first->isVisible());
    owner_->open(destinationOf(kind));
    EXPECT_EQ(owner_->window(kind), first);
    EXPECT_EQ(first->contentView(), content);
    EXPECT_TRUE(first->isVisible()) << "shown again after the close";
    EXPECT_EQ(first->frame().x, 10) << "centred on first creation only";
    EXPECT_EQ(first->frame().y, 20);
  }
}

TEST_F(AppWindowsTest, TheProblemReportWindowExistsOnlyWithItsScreenAndEveryRequestSaysOpened) {
  make({.report = false});
  owner_->open(toReport);
  EXPECT_EQ(owner_->window(AppWindowKind::problemReport), nullptr);
  EXPECT_TRUE(presented_.empty());
  EXPECT_TRUE(report_.sent().empty());

  make();
  owner_->open(toReport);
  owner_->open(toReport);
  EXPECT_EQ(countOf<ProblemReportIntent::opened>(report_.sent()), 2U) << "also when already visible";
  EXPECT_EQ(presented_.size(), 2U);
  owner_->closeProblemReport();
  EXPECT_FALSE(owner_->window(AppWindowKind::problemReport)->isVisible());
  EXPECT_EQ(countOf<ProblemReportIntent::closed>(report_.sent()), 1U);
}

TEST_F(AppWindowsTest, TwoSetupRequestsOpenTheSetupOnceAndPresentTheSameWindowTwice) {
  make();
  owner_->open(toSetup);
  owner_->open(toSetup);
  EXPECT_TRUE(owner_->setupOpen());
  EXPECT_EQ(countOf<SetupScreenIntent::windowOpened>(setupSent()), 1U);
  ASSERT_EQ(presented_.size(), 2U);
  EXPECT_EQ(presented_[0], presented_[1]);
  EXPECT_EQ(presence_, std::vector<AppPresence>{AppPresence::regular});
  EXPECT_EQ(countOf<SettingsIntent::left>(settingsSent()), 2U);
}

TEST_F(AppWindowsTest, TheSetupOfACompletedSetupLeavesThePresenceAndWithoutASetupNothingOpens) {
  setupScreen_->completed = true;
  make();
  owner_->signOutFromAccount();
  const auto sent = setupSent();
  ASSERT_GE(sent.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<SetupScreenIntent::windowOpened>(sent.front().value));
  EXPECT_TRUE(std::holds_alternative<SetupScreenIntent::signOut>(sent.back().value));
  EXPECT_TRUE(presence_.empty());

  make({.flow = false});
  presented_.clear();
  const auto before = settingsSent().size();
  owner_->open(toSetup);
  owner_->signOutFromAccount();
  EXPECT_EQ(owner_->window(AppWindowKind::setup), nullptr);
  EXPECT_TRUE(presented_.empty());
  EXPECT_EQ(settingsSent().size(), before);
}

TEST_F(AppWindowsTest, ClosingTheSetupRunsTheClosingStepsOnceHoweverItCloses) {
  make();
  owner_->closeSetup();
  EXPECT_EQ(owner_->window(AppWindowKind::setup), nullptr) << "nothing to close while never opened";
  EXPECT_TRUE(presence_.empty());

  owner_->open(toSetup);
  owner_->closeSetup();
  EXPECT_FALSE(owner_->setupOpen());
  EXPECT_FALSE(owner_->window(AppWindowKind::setup)->isVisible());
  EXPECT_EQ(countOf<SetupScreenIntent::windowClosed>(setupSent()), 1U);
  EXPECT_EQ(presence_, (std::vector<AppPresence>{AppPresence::regular, AppPresence::accessory}));
  owner_->closeSetup();
  EXPECT_EQ(countOf<SetupScreenIntent::windowClosed>(setupSent()), 1U) << "closing a closed setup does nothing";

  // The person's close button, after the window opened again.
  owner_->open(toSetup);
  owner_->window(AppWindowKind::setup)->close();
  EXPECT_EQ(countOf<SetupScreenIntent::windowOpened>(setupSent()), 2U);
  EXPECT_EQ(countOf<SetupScreenIntent::windowClosed>(setupSent()), 2U);
  EXPECT_EQ(presence_.size(), 4U);
  EXPECT_EQ(presence_.back(), AppPresence::accessory);
}

TEST_F(AppWindowsTest, TheSetupWindowEndsAShortcutRecordingOfTheSettings) {
  Platform::Simulated::World world{queue_};
  const auto monitor = std::make_shared<VelunorAgent::Simulated::OwnWindowsKeyMonitor>(world.keyboard());
  const auto keys = std::make_shared<SheetKeys>(queue_, monitor);
  screens_.settings = SettingsSection::make(queue_, screens_.settingsScreen, nullptr, keys);
  make();
  keys->listen(std::make_shared<Testing::HeardSink>());
  settle();
  ASSERT_TRUE(keys->isListening());
  owner_->open(toSetup);
  EXPECT_FALSE(keys->isListening());
  // The monitor goes before the desktop it watches.
  owner_.reset();
  screens_.settings.reset();
}

TEST_F(AppWindowsTest, CheckingForUpdatesIsManualUnlessTheServiceRequiresAnUpdate) {
  struct Case {
    const char* name;
    bool service;
    bool required;
    WindowDestination destination;
    bool manual;
  };
  for (const auto& one : {Case{"asked", true, false, toCheck, true}, Case{"required", true, true, toCheck, false},
                          Case{"without a service", false, false, toCheck, true},
                          Case{"the core's request", true, false, toUpdate, false}}) {
    SCOPED_TRACE(one.name);
    screens_.service.publish(
        VelunorCore::ServiceState{std::nullopt, std::nullopt, std::nullopt, one.required, std::nullopt});
    make({.service = one.service});
    const auto before = settingsSent().size();
    owner_->open(one.destination);
    const auto sent = settingsSent();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), (SettingsIntent{SettingsIntent::updateWindowOpened{one.manual}}));
    EXPECT_TRUE(owner_->window(AppWindowKind::update)->isVisible());
  }
  make({.settings = false});
  presented_.clear();
  owner_->open(toCheck);
  EXPECT_EQ(presented_.size(), 1U) << "shown without a settings section too";
}

TEST_F(AppWindowsTest, TheUpdateWindowSaysClosedHoweverItCloses) {
  make();
  owner_->update(UpdateWindowIntent::notNow);
  EXPECT_EQ(owner_->window(AppWindowKind::update), nullptr) << "no window to close yet";

  owner_->open(toUpdate);
  owner_->update(UpdateWindowIntent::notNow);
  EXPECT_EQ(countOf<SettingsIntent::updateWindowClosed>(settingsSent()), 1U);

  owner_->open(toUpdate);
  owner_->window(AppWindowKind::update)->close();
  EXPECT_EQ(countOf<SettingsIntent::updateWindowClosed>(settingsSent()), 2U);

  owner_->open(toUpdate);
  const auto before = settingsSent().size();
  owner_->update(UpdateWindowIntent::moveToApplications);
  const auto sent = settingsSent();
  ASSERT_EQ(sent.size(), before + 3);
  EXPECT_EQ(sent[before], SettingsIntent{SettingsIntent::updateWindowClosed{}});
  EXPECT_EQ(sent[before + 1], SettingsIntent{SettingsIntent::moveWindowOpened{}});
  EXPECT_EQ(sent[before + 2], SettingsIntent{SettingsIntent::moveToApplications{}});
  EXPECT_FALSE(owner_->window(AppWindowKind::update)->isVisible());
  EXPECT_EQ(presented_.back(), owner_->window(AppWindowKind::moveToApplications));
}

TEST_F(AppWindowsTest, TheUpdateWindowsOtherButtonsAndTheApplicationsEventsReachTheSettings) {
  struct Case {
    const char* name;
    std::function<void(AppWindows&)> act;
    std::optional<SettingsIntent> sent;
  };
  const std::vector<Case> cases{
      {"retry", [](AppWindows& owner) { owner.update(UpdateWindowIntent::retry); },
       SettingsIntent{SettingsIntent::lookForUpdate{}}},
      {"update", [](AppWindows& owner) { owner.update(UpdateWindowIntent::update); },
       SettingsIntent{SettingsIntent::installUpdate{}}},
      {"quit", [](AppWindows& owner) { owner.update(UpdateWindowIntent::quit); }, std::nullopt},
      {"hotkey", [](AppWindows& owner) { owner.hotkeyChanged(VelunorAgent::RegistrationStatus{}); },
       SettingsIntent{SettingsIntent::registrationChanged{}}},
      {"active", [](AppWindows& owner) { owner.applicationDidBecomeActive(); },
       SettingsIntent{SettingsIntent::applicationActive{true}}},
      {"inactive", [](AppWindows& owner) { owner.applicationWillResignActive(); },
       SettingsIntent{SettingsIntent::applicationActive{false}}},
      {"move", [](AppWindows& owner) { owner.open(toMove); }, SettingsIntent{SettingsIntent::moveWindowOpened{}}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    make();
    const auto before = settingsSent().size();
    const int quits = quits_;
    one.act(*owner_);
    const auto sent = settingsSent();
    if (one.sent) {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back(), *one.sent);
    } else {
      EXPECT_EQ(sent.size(), before);
      EXPECT_EQ(quits_, quits + 1);
    }
    // Without a settings section each is a no-op, bar the quit.
    make({.settings = false});
    one.act(*owner_);
    EXPECT_EQ(settingsSent().size(), sent.size());
  }
}

TEST_F(AppWindowsTest, TheMoveWindowsButtonsMoveOrCloseIt) {
  make();
  owner_->open(toMove);
  auto* window = owner_->window(AppWindowKind::moveToApplications);
  using Hosting = Platform::Views::HostingView<MoveToApplicationsView>;
  const auto hosting = std::dynamic_pointer_cast<Hosting>(window->contentView());
  ASSERT_NE(hosting, nullptr);
  const auto perform = hosting->rootView().perform;
  perform(VelunorCore::MoveWindowIntent::move);
  EXPECT_EQ(settingsSent().back(), SettingsIntent{SettingsIntent::moveToApplications{}});
  EXPECT_TRUE(window->isVisible());
  perform(VelunorCore::MoveWindowIntent::notNow);
  EXPECT_FALSE(window->isVisible());

  // The action holds the owner weakly.
  const auto before = settingsSent().size();
  owner_.reset();
  perform(VelunorCore::MoveWindowIntent::move);
  EXPECT_EQ(settingsSent().size(), before);
}

TEST_F(AppWindowsTest, TheAppsPaneFromHomeIsSelectedInTheSettingsAndShownBeforeTheWindowIsPresented) {
  make();
  ASSERT_EQ(owner_->mainModel()->selection(), MainPane::home);
  std::optional<MainPane> selectedWhenShown;
  std::size_t selectsWhenShown = 0;
  onPresent_ = [&] {
    selectedWhenShown = owner_->mainModel()->selection();
    selectsWhenShown = static_cast<std::size_t>(
        std::ranges::count(settingsSent(), SettingsIntent{SettingsIntent::select{SettingsPane::apps}}));
  };
  owner_->open({WindowDestination::settingsPane{SettingsPane::apps}});
  EXPECT_EQ(selectedWhenShown, MainPane::settings);
  EXPECT_EQ(selectsWhenShown, 1U);
  EXPECT_EQ(presented_, std::vector<Platform::Window*>{owner_->window(AppWindowKind::main)});
}

TEST_F(AppWindowsTest, TheSetupWindowsKeyChangesReachTheSetupAndAForeignWindowsReachNothing) {
  make();
  owner_->open(toSetup);
  owner_->open(toReport);
  owner_->open(toUpdate);
  owner_->open({WindowDestination::main{MainPane::home}});
  const auto heard = [&] {
    return std::make_tuple(settingsSent(), setupSent(), screens_.home.sent(), report_.sent(), presence_,
                           owner_->setupOpen());
  };
  const auto before = heard();
  Platform::Window foreign(server_, {{0, 0, 100, 100}});
  foreign.delegate = owner_;
  foreign.showWithoutActivating();
  owner_->windowDidBecomeKey(foreign);
  owner_->windowDidResignKey(foreign);
  foreign.close();
  EXPECT_EQ(heard(), before);

  const auto setupBefore = setupSent().size();
  owner_->window(AppWindowKind::setup)->makeActive();
  owner_->window(AppWindowKind::main)->makeActive();
  const auto sent = setupSent();
  ASSERT_EQ(sent.size(), setupBefore + 2);
  EXPECT_EQ(sent[setupBefore], SetupScreenIntent{SetupScreenIntent::windowBecameKey{}});
  EXPECT_EQ(sent[setupBefore + 1], SetupScreenIntent{SetupScreenIntent::windowResignedKey{}});
}

TEST_F(AppWindowsTest, TheMainWindowsEventsArePaneEventsOfItsSelection) {
  // The same events, as the model itself reports them, to a second set of
  // screens.
  Testing::MainWindowScreens expected{queue_, {}};
  MainWindowModel oracle(expected.stores());
  make();
  using VelunorCore::PaneEvent;
  owner_->open({WindowDestination::main{MainPane::account}});
  oracle.setSelection(MainPane::account);
  oracle.send({PaneEvent::key{MainPane::account}});
  auto* main = owner_->window(AppWindowKind::main);
  main->hide();
  oracle.send({PaneEvent::resigned{}});
  main->present();
  oracle.send({PaneEvent::key{MainPane::account}});
  main->close();
  oracle.send({PaneEvent::closed{}});
  oracle.send({PaneEvent::resigned{}});
  const VelunorCore::DictationPhase phase{VelunorCore::DictationPhase::listening{{}, std::nullopt}};
  owner_->dictationPhase(phase);
  oracle.send({PaneEvent::phase{phase}});
  settle();
  EXPECT_EQ(screens_.account.sent(), expected.account.sent());
  EXPECT_EQ(screens_.home.sent(), expected.home.sent());
  EXPECT_EQ(settingsSent(), expected.settingsScreen->sent());
  EXPECT_FALSE(screens_.account.sent().empty());
}

TEST_F(AppWindowsTest, TheServiceTellsTheSettingsOfARequiredUpdateAndTheMenuOfTheAccount) {
  make();
  std::vector<std::pair<std::optional<std::string>, bool>> accounts;
  owner_->onAccount = [&](const std::optional<std::string>& email, bool required) {
    accounts.emplace_back(email, required);
  };
  screens_.service.publish(
      VelunorCore::ServiceState{std::nullopt, std::nullopt, std::nullopt, false, "ada@example.com"});
  settle();
  EXPECT_EQ(countOf<SettingsIntent::updateRequired>(settingsSent()), 0U);
  screens_.service.publish(
      VelunorCore::ServiceState{std::nullopt, std::nullopt, std::nullopt, true, "ada@example.com"});
  settle();
  EXPECT_EQ(countOf<SettingsIntent::updateRequired>(settingsSent()), 1U);
  EXPECT_EQ(accounts, (std::vector<std::pair<std::optional<std::string>, bool>>{{"ada@example.com", false},
                                                                                {"ada@example.com", true}}));
  // Once the owner is gone the hook does nothing.
  owner_.reset();
  screens_.service.publish(VelunorCore::ServiceState{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt});
  settle();
  EXPECT_EQ(countOf<SettingsIntent::updateRequired>(settingsSent()), 1U);
  EXPECT_EQ(accounts.size(), 2U);
}

TEST_F(AppWindowsTest, TheMoveIsNeededWhenTheSettingsOfferIt) {
  make({.settings = false});
  EXPECT_FALSE(owner_->needsMove());
  make();
  EXPECT_FALSE(owner_->needsMove());
  auto state = screens_.settingsScreen->state();
  state.moveWindow.offered = true;
  screens_.settingsScreen->publish(state);
  settle();
  EXPECT_TRUE(owner_->needsMove());
}

}  // namespace
}  // namespace VelunorPresentation::app_windows_test
