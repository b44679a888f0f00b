// The launched application's windows: what launch opens in each start-up
// outcome, and every road by which the core's navigation, the setup flow,
// the status menu, the application menu, the platform and the dictation
// reach them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "launched_app.hpp"

namespace VelunorApp::launched_windows_test {
namespace {

using VelunorAgent::HoldToTalkKey;
using VelunorAgent::RegistrationStatus;
using VelunorCore::CoreEvent;
using VelunorCore::DictationPhase;
using VelunorCore::MainPane;
using VelunorCore::SettingsIntent;
using VelunorCore::SettingsPane;
using VelunorCore::SetupScreenIntent;
using VelunorCore::SetupSignal;
using VelunorCore::ShellDestination;
using VelunorPlatform::DesktopPresence;
using VelunorPresentation::AppWindowKind;
using VelunorPresentation::WindowDestination;

// The launched application and what its windows show.
class LaunchedWindows : public testing::LaunchedApp {
 public:
  VelunorPlatform::Window* window(AppWindowKind kind) const { return delegate_->windows()->window(kind); }
  // On screen and taking the keyboard.
  bool inFront(AppWindowKind kind) const {
    const auto* shown = window(kind);
    return shown != nullptr && shown->isVisible() && windows_.activeWindow() == shown;
  }
  // Shown, and key now, made key since the window server's events were last
  // cleared, or, when it was key already, ordered to the front again since
  // then: the setup flow of a device the core has not enrolled may bring
  // its own window over it soon after.
  bool broughtForward(AppWindowKind kind, bool wasKey = false) const {
    const auto* shown = window(kind);
    if (shown == nullptr || !shown->isVisible()) return false;
    using Kind = VelunorPlatform::Simulated::WindowEvent::Kind;
    const auto happened = [&](Kind what) {
      return std::ranges::any_of(windows_.events(), [&](const VelunorPlatform::Simulated::WindowEvent& event) {
        return event.kind == what && event.window == shown;
      });
    };
    return windows_.activeWindow() == shown || happened(Kind::becameKey) || (wasKey && happened(Kind::shown));
  }
  bool noneMade() const {
    return std::ranges::none_of(VelunorPresentation::allAppWindowKinds,
                                [this](AppWindowKind kind) { return window(kind) != nullptr; });
  }
  std::optional<MainPane> selection() const { return delegate_->windows()->mainModel()->selection(); }
  std::vector<SetupScreenIntent> setupHeard() const { return core()->setup()->sent(); }
  std::vector<SettingsIntent> settingsHeard() const { return core()->settings()->sent(); }
  void launchWithoutCore() {
    outcomes_->failWithClient = true;
    outcomes_->failWithoutClient = true;
    launch();
  }
};

// Set up and signed in on an earlier run, so that launch opens no window:
// signed out, the setup flow would soon ask for the setup window to sign
// in again. This device was never enrolled, so the flow's start-up check
// would ask for approval, and bring the setup window, whenever the core's
// threads get to it; the check waits at this device's name until the test
// ends, so that it never lands in the middle of one.
class SetUpWindows : public LaunchedWindows {
 protected:
  SetUpWindows() {
    completeSetup();
    signIn();
    host_.holdHostName();
  }
  // Let go before the application ends: its end waits for every thread of
  // the core, the held check's too.
  ~SetUpWindows() override { host_.releaseHostName(); }
};

template <class Intent>
bool contains(const std::vector<Intent>& intents, std::size_t from, const Intent& intent) {
  return std::find(intents.begin() + static_cast<std::ptrdiff_t>(from), intents.end(), intent) != intents.end();
}

TEST_F(LaunchedWindows, OnlyAFirstLaunchWithASetupFlowOpensTheSetupWindowAndKeepsTheTaskbar) {
  enum class Outcome { withClient, clientLess, noCore };
  const struct {
    const char* name;
    Outcome outcome;
    bool setUp;
    std::vector<DesktopPresence> policies;
  } cases[] = {
      {"a first launch with a client", Outcome::withClient, false, {DesktopPresence::windowed}},
      {"a set-up launch with a client", Outcome::withClient, true, {DesktopPresence::statusItemOnly}},
      {"a first launch without a client", Outcome::clientLess, false, {DesktopPresence::windowed}},
      {"a set-up launch without a client", Outcome::clientLess, true, {DesktopPresence::statusItemOnly}},
      // Setup is asked for, but there is no setup flow to show.
      {"a first launch without a core", Outcome::noCore, false, {DesktopPresence::statusItemOnly}},
      {"a set-up launch without a core",
       Outcome::noCore,
       true,
       {DesktopPresence::statusItemOnly, DesktopPresence::statusItemOnly}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A set-up launch opens nothing itself, but this device was never
    // enrolled: with a client, the flow's start-up check would ask for
    // approval, and bring the setup window, whenever the core's threads get
    // to it. As for the set-up windows, the check waits at this device's
    // name until the row ends.
    struct Row : LaunchedWindows {
      void TestBody() override {}
      ~Row() override {
        if (held) host_.releaseHostName();
      }
      bool held = false;
    } app;
    if (row.setUp) {
      app.completeSetup();
      app.signIn();
      app.host_.holdHostName();
      app.held = true;
    }
    app.outcomes_->failWithClient = row.outcome == Outcome::noCore;
    app.outcomes_->failWithoutClient = row.outcome == Outcome::noCore;
    auto bundle = serverBundle();
    if (row.outcome == Outcome::clientLess) bundle.erase("VelunorAPIOrigin");
    app.launch(bundle);
    ASSERT_TRUE(app.delegate_->windows());
    EXPECT_EQ(app.application_.presencesSet(), row.policies);
    const bool opens = !row.setUp && row.outcome != Outcome::noCore;
    EXPECT_EQ(app.delegate_->windows()->setupOpen(), opens);
    if (opens) {
      EXPECT_TRUE(app.inFront(AppWindowKind::setup));
      EXPECT_TRUE(app.application_.isActive());
      EXPECT_EQ(app.windows_.onScreen().size(), 1u);
    } else {
      EXPECT_TRUE(app.noneMade());
      EXPECT_TRUE(app.windows_.onScreen().empty());
    }
  }
}

TEST_F(LaunchedWindows, ACopyThatIsNotInstalledShowsTheMoveWindowInFrontOfTheSetupWindowButNeverWithoutACore) {
  for (const bool noCore : {false, true}) {
    SCOPED_TRACE(noCore ? "no core" : "a core");
    struct Row : LaunchedWindows {
      void TestBody() override {}
    } app;
    app.outcomes_->failWithClient = noCore;
    app.outcomes_->failWithoutClient = noCore;
    app.notInstalled();
    // Signed in, so that the setup flow asks for its window only once.
    app.signIn();
    app.updatesOn();
    app.launch();
    if (noCore) {
      EXPECT_TRUE(app.noneMade());
      continue;
    }
    const auto* setup = app.window(AppWindowKind::setup);
    const auto* move = app.window(AppWindowKind::moveToApplications);
    ASSERT_TRUE(setup && move);
    EXPECT_TRUE(app.inFront(AppWindowKind::moveToApplications));
    // The setup window came in first.
    std::vector<const VelunorPlatform::Window*> shownWindows;
    for (const auto& event : app.windows_.events()) {
      if (event.kind == VelunorPlatform::Simulated::WindowEvent::Kind::shown) shownWindows.push_back(event.window);
    }
    EXPECT_EQ(shownWindows, (std::vector<const VelunorPlatform::Window*>{setup, move}));
    EXPECT_TRUE(setup->isVisible());
    EXPECT_TRUE(contains(app.settingsHeard(), 0, SettingsIntent{SettingsIntent::moveWindowOpened{}}));
  }
}

TEST_F(SetUpWindows, EachWindowRowOfTheCoresNavigationOpensItsDestination) {
  launch();
  ASSERT_TRUE(noneMade());
  const struct {
    const char* name;
    ShellDestination destination;
    std::optional<AppWindowKind> front;
    std::optional<MainPane> selection;
    std::optional<SettingsIntent> settingsHears;
    std::optional<SetupScreenIntent> setupHears;
  } rows[] = {
      {"setup",
       ShellDestination::setup,
       AppWindowKind::setup,
       {},
       {},
       SetupScreenIntent{SetupScreenIntent::windowOpened{}}},
      {"update",
       ShellDestination::update,
       AppWindowKind::update,
       {},
       SettingsIntent{SettingsIntent::updateWindowOpened{false}},
       {}},
      {"problem report", ShellDestination::problemReport, AppWindowKind::problemReport, {}, {}, {}},
      // The report window closes; nothing else comes to the front.
      {"close the problem report", ShellDestination::closeProblemReport, {}, {}, {}, {}},
      {"sign out",
       ShellDestination::signOut,
       AppWindowKind::setup,
       {},
       {},
       SetupScreenIntent{SetupScreenIntent::signOut{}}},
      {"privacy settings",
       ShellDestination::settingsPrivacy,
       AppWindowKind::main,
       MainPane::settings,
       SettingsIntent{SettingsIntent::select{SettingsPane::privacy}},
       {}},
      {"apps settings",
       ShellDestination::settingsApps,
       AppWindowKind::main,
       MainPane::settings,
       SettingsIntent{SettingsIntent::select{SettingsPane::apps}},
       {}},
      {"account", ShellDestination::accountPane, AppWindowKind::main, MainPane::account, {}, {}},
      {"dictionary", ShellDestination::dictionary, AppWindowKind::main, MainPane::dictionary, {}, {}},
      {"templates", ShellDestination::templates, AppWindowKind::main, MainPane::templates, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto setupBefore = setupHeard().size();
    const auto settingsBefore = settingsHeard().size();
    windows_.clearEvents();
    delegate_->navigator()->navigate(row.destination);
    settle();
    if (row.front) {
      EXPECT_TRUE(broughtForward(*row.front));
    } else {
      ASSERT_TRUE(window(AppWindowKind::problemReport));
      EXPECT_FALSE(window(AppWindowKind::problemReport)->isVisible());
    }
    if (row.selection) {
      EXPECT_EQ(selection(), row.selection);
    }
    if (row.settingsHears) {
      EXPECT_TRUE(contains(settingsHeard(), settingsBefore, *row.settingsHears));
    }
    if (row.setupHears) {
      EXPECT_TRUE(contains(setupHeard(), setupBefore, *row.setupHears));
    }
  }
}

TEST_F(SetUpWindows, AKeyboardSettingsRequestChangesNothing) {
  launch();
  const auto policies = application_.presencesSet();
  const auto setupBefore = setupHeard().size();
  const auto settingsBefore = settingsHeard().size();
  delegate_->navigator()->navigate(ShellDestination::keyboardSettings);
  settle();
  EXPECT_TRUE(noneMade());
  EXPECT_TRUE(windows_.events().empty());
  EXPECT_EQ(application_.presencesSet(), policies);
  EXPECT_EQ(setupHeard().size(), setupBefore);
  EXPECT_EQ(settingsHeard().size(), settingsBefore);
  EXPECT_TRUE(world_.openedURLs().empty());
}

TEST_F(SetUpWindows, TheSetupSignalsOpenAndCloseTheSetupWindowAndOpenTheSettings) {
  launch();
  const struct {
    const char* name;
    SetupSignal signal;
    // The window brought forward; none: the setup window closed.
    std::optional<AppWindowKind> front;
    bool changesNothing;
  } rows[] = {
      {"sign-in needed", SetupSignal::signInNeeded, AppWindowKind::setup, false},
      {"close", SetupSignal::closeWindow, std::nullopt, false},
      {"approval needed", SetupSignal::approvalNeeded, AppWindowKind::setup, false},
      {"open settings", SetupSignal::openSettings, AppWindowKind::main, false},
      {"deletion pending", SetupSignal::deletionPending, AppWindowKind::setup, false},
      {"messages", SetupSignal::openMessages, AppWindowKind::setup, true},
      {"mail", SetupSignal::openMail, AppWindowKind::setup, true},
      {"close again", SetupSignal::closeWindow, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    windows_.clearEvents();
    const auto shownBefore = windows_.onScreen();
    const auto heardBefore = setupHeard().size();
    delegate_->setupSignals()->signal(row.signal);
    settle();
    if (row.changesNothing) {
      EXPECT_EQ(windows_.onScreen(), shownBefore);
    } else if (row.front) {
      EXPECT_TRUE(broughtForward(*row.front));
    } else {
      // Closed, and the setup screen told so; checked by what happened, as
      // the flow of a device the core has not enrolled may open it again.
      const auto* setup = window(AppWindowKind::setup);
      ASSERT_TRUE(setup);
      EXPECT_TRUE(std::ranges::any_of(windows_.events(), [setup](const VelunorPlatform::Simulated::WindowEvent& event) {
        return event.kind == VelunorPlatform::Simulated::WindowEvent::Kind::closed && event.window == setup;
      }));
      EXPECT_TRUE(contains(setupHeard(), heardBefore, SetupScreenIntent{SetupScreenIntent::windowClosed{}}));
    }
    if (row.signal == SetupSignal::openSettings) {
      EXPECT_EQ(selection(), MainPane::settings);
    }
  }
  EXPECT_FALSE(application_.isTerminated());
  EXPECT_TRUE(application_.terminateAnswers().empty());
}

// Where the desktop shows no status item, the end of setup opens the main
// window in the setup window's place: nothing else would lead to settings.
TEST_F(SetUpWindows, WithoutAStatusItemTheEndOfSetupOpensTheMainWindow) {
  statusTray_.setShowsItems(false);
  launch();
  delegate_->setupSignals()->signal(SetupSignal::signInNeeded);
  settle();
  windows_.clearEvents();
  delegate_->setupSignals()->signal(SetupSignal::closeWindow);
  settle();
  const auto* setup = window(AppWindowKind::setup);
  ASSERT_TRUE(setup);
  EXPECT_FALSE(setup->isVisible());
  EXPECT_TRUE(broughtForward(AppWindowKind::main));
  EXPECT_EQ(selection(), MainPane::home);
}

TEST_F(SetUpWindows, TheQuitSignalEndsTheApplicationOnceTheCoreHasShutDown) {
  launch();
  delegate_->setupSignals()->signal(SetupSignal::quit);
  // The application's end stops the queue.
  queue_.run();
  EXPECT_TRUE(application_.isTerminated());
  EXPECT_EQ(application_.terminateReplies(), (std::vector{true}));
}

// Without a core nothing but the signal recomputes the menu.
TEST_F(LaunchedWindows, SetupProgressRecomputesTheMenu) {
  launchWithoutCore();
  const auto& menu = delegate_->menu();
  ASSERT_TRUE(menu);
  ASSERT_FALSE(menu->inputs().setupCompleted);
  // Setup completes behind the menu's back.
  delegate_->preferences()->setSetupCompleted(true);
  delegate_->preferences()->setHoldToTalkKey(HoldToTalkKey::fn);
  settle();
  ASSERT_FALSE(menu->inputs().setupCompleted);
  delegate_->setupSignals()->signal(SetupSignal::progress);
  settle();
  EXPECT_TRUE(menu->inputs().setupCompleted);
}

TEST_F(SetUpWindows, TheAccountTheWindowsSeeReachesTheMenu) {
  launch();
  const auto& menu = delegate_->menu();
  ASSERT_TRUE(menu && delegate_->windows()->onAccount);
  delegate_->windows()->onAccount("ada@example.com", true);
  EXPECT_EQ(menu->inputs().account, "ada@example.com");
  EXPECT_TRUE(menu->inputs().updateRequired);
  delegate_->windows()->onAccount(std::nullopt, false);
  EXPECT_EQ(menu->inputs().account, std::nullopt);
  EXPECT_FALSE(menu->inputs().updateRequired);
}

TEST_F(SetUpWindows, AReopenShowsTheSetupWindowWhenThereIsASetupFlow) {
  for (const bool noCore : {false, true}) {
    SCOPED_TRACE(noCore ? "no core" : "a core");
    struct Row : SetUpWindows {
      void TestBody() override {}
    } app;
    if (noCore) {
      app.launchWithoutCore();
    } else {
      app.launch();
    }
    app.application_.raiseReopen(false);
    app.settle();
    EXPECT_EQ(app.application_.reopenAnswers(), (std::vector{false}));
    if (noCore) {
      EXPECT_TRUE(app.noneMade());
    } else {
      EXPECT_TRUE(app.inFront(AppWindowKind::setup));
    }
  }
}

// The status menu's entries, the application menu's settings command and a
// core navigation request each bring their window to the front.
TEST_F(SetUpWindows, TheMenusAndTheCoreShowTheirWindows) {
  launch();
  const auto settingsCommand = app_->body();
  EXPECT_TRUE(settingsCommand.content.children.empty());
  VelunorPlatform::Views::ViewWindow command(queue_, world_.clock(), "application-menu",
                                             [&] { return settingsCommand.appSettings.body(); });
  VelunorPlatform::Views::Probe menuBar(queue_, command);
  menuBar.settle();
  // An entry of the status menu, or of its submenu.
  const auto choose = [this](const char* entry, const char* submenu = nullptr) {
    ASSERT_TRUE(statusTray_.open(*statusTray_.items().front()));
    if (submenu != nullptr) {
      ASSERT_TRUE(statusTray_.openSubmenu(submenu));
    }
    ASSERT_TRUE(statusTray_.choose(entry));
  };
  const struct {
    const char* name;
    std::function<void()> act;
    AppWindowKind front;
    std::optional<MainPane> selection;
  } rows[] = {
      {"the status menu's settings", [&] { choose("menu.settings"); }, AppWindowKind::main, MainPane::settings},
      {"the status menu's about", [&] { choose("menu.about", "menu.help"); }, AppWindowKind::about, {}},
      {"the settings command",
       [&] {
         ASSERT_TRUE(menuBar.key({",", VelunorPlatform::ModifierFlag::command}));
       },
       AppWindowKind::main, MainPane::settings},
      {"the status menu's dictionary", [&] { choose("menu.dictionary"); }, AppWindowKind::main, MainPane::dictionary},
      {"the core's account request", [&] { delegate_->navigator()->navigate(ShellDestination::accountPane); },
       AppWindowKind::main, MainPane::account},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    windows_.clearEvents();
    const auto* before = window(row.front);
    const bool wasKey = before != nullptr && windows_.activeWindow() == before;
    row.act();
    settle();
    EXPECT_TRUE(broughtForward(row.front, wasKey));
    if (row.selection) {
      EXPECT_EQ(selection(), row.selection);
    }
  }
}

TEST_F(LaunchedWindows, ClosingTheLastWindowLeavesTheProcessRunningInTheMenuBar) {
  launch();
  // The flow's first page comes with its sign-in-needed signal, which opens
  // setup again: the window is closed once that has been handled.
  serveUntilSetup([](const VelunorCore::SetupScreenState& state) {
    return std::holds_alternative<VelunorCore::SetupPage::signIn>(state.page.value);
  });
  settle();
  auto* setup = window(AppWindowKind::setup);
  ASSERT_TRUE(setup && setup->isVisible());
  setup->close();
  application_.raiseLastWindowClosed();
  // Checked before the main queue runs again: a later failure of the flow's
  // start-up check may ask for setup once more, which is the flow's to do.
  EXPECT_TRUE(windows_.onScreen().empty());
  EXPECT_EQ(application_.desktopPresence(), DesktopPresence::statusItemOnly);
  settle();
  EXPECT_FALSE(application_.isTerminated());
  EXPECT_TRUE(application_.terminateAnswers().empty());
  // The icon clicked again brings the same window back.
  application_.raiseReopen(false);
  settle();
  EXPECT_EQ(window(AppWindowKind::setup), setup);
  EXPECT_TRUE(inFront(AppWindowKind::setup));
  EXPECT_EQ(application_.desktopPresence(), DesktopPresence::windowed);
}

// What the windows hear of the application and the dictation reaches the
// settings screen as its intent: activation, resignation, a listening phase
// and a change of the hold key's registration.
TEST_F(SetUpWindows, TheApplicationsActivityTheDictationsPhaseAndTheRegistrationReachTheWindows) {
  launch();
  const struct {
    const char* name;
    std::function<void()> act;
    SettingsIntent heard;
  } roads[] = {
      {"activation", [&] { application_.raiseActivation(); }, {SettingsIntent::applicationActive{true}}},
      {"resignation", [&] { application_.raiseResignation(); }, {SettingsIntent::applicationActive{false}}},
      {"a listening phase",
       [&] {
         ASSERT_TRUE(delegate_->dictationPorts()->observer()->onEvent(
             CoreEvent{CoreEvent::phase{DictationPhase{DictationPhase::listening{{}, std::nullopt}}}}));
       },
       {SettingsIntent::listening{true}}},
      {"the registration",
       [&] {
         delegate_->hotkey()->onStatusChange()(RegistrationStatus{RegistrationStatus::registered{HoldToTalkKey::fn}});
       },
       {SettingsIntent::registrationChanged{}}},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const auto before = settingsHeard().size();
    road.act();
    settle();
    EXPECT_TRUE(contains(settingsHeard(), before, road.heard));
  }
}

}  // namespace
}  // namespace VelunorApp::launched_windows_test
