// What launch builds for the menu bar: the model over the core's menu and
// the status item drawing it in every start-up outcome, the core's events
// and the hold key's status changes routed to the model, and the entries of
// the open menu carried out.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Registration/registration_status.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorCore/generated/core_events.hpp"
#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "launched_app.hpp"

namespace VelunorApp::launched_menu_bar_test {
namespace {

using VelunorCore::CoreEvent;
using VelunorCore::DictationPhase;
using VelunorCore::MenuBarIcon;
using VelunorCore::MenuBarState;
using VelunorCore::MenuItem;
using VelunorPlatform::PreferenceTable;

using Launch = testing::LaunchedApp;

// Set up with fn as the hold key, which the session sees and leaves free,
// and signed in, so that the setup flow asks for no window of its own (its
// activation would refresh the registration meanwhile).
class SetUp : public testing::LaunchedApp {
 protected:
  SetUp() {
    world_.setSeesFnKey(true);
    completeSetup();
    signIn();
  }
};

// The identifiers of the entries, separators left out (the menu gives them
// none), submenus' children after their entry.
std::vector<std::string> identifiers(const std::vector<MenuItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) {
    if (item.kind == VelunorCore::MenuItemKind::separator) continue;
    ids.push_back(item.id);
    for (auto& child : identifiers(item.children)) ids.push_back(std::move(child));
  }
  return ids;
}
std::vector<std::string> identifiers(const VelunorPlatform::Menu& menu) {
  std::vector<std::string> ids;
  for (const auto& item : menu.items()) {
    if (item->isSeparatorItem()) continue;
    ids.push_back(item->identifier.value_or(""));
    if (item->submenu) {
      for (auto& child : identifiers(*item->submenu)) ids.push_back(std::move(child));
    }
  }
  return ids;
}

TEST_F(Launch, TheStatusItemDrawsTheCoresMenuInEveryOutcome) {
  const struct {
    const char* name;
    bool origin;
    bool noCore;
    bool dictation;
  } cases[] = {
      {"a core with a client", true, false, true},
      {"a client-less core", false, false, false},
      {"no core", true, true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.outcomes_->failWithClient = row.noCore;
    app.outcomes_->failWithoutClient = row.noCore;
    auto bundle = serverBundle();
    if (!row.origin) bundle.erase("VelunorAPIOrigin");
    app.completeSetup();
    app.launch(bundle);
    // The restored session reaches the hold key, as the setup flow tells it;
    // until then the menu has no status row to draw.
    if (const auto& hotkey = app.delegate_->hotkey()) hotkey->sessionChanged(true);
    app.settle();
    const auto& delegate = *app.delegate_;
    ASSERT_TRUE(delegate.menu());
    ASSERT_TRUE(delegate.statusItem());
    EXPECT_EQ(delegate.dictation() != nullptr, row.dictation);
    EXPECT_EQ(delegate.menu()->inputs().dictationAvailable, row.dictation);
    EXPECT_TRUE(delegate.menu()->inputs().setupCompleted);

    // One square item in the menu bar, showing the model's icon and label.
    const auto items = app.statusTray_.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front(), delegate.statusItem()->item());
    EXPECT_EQ(items.front()->length(), VelunorPlatform::StatusItemLength::square);
    const auto* button = items.front()->button();
    ASSERT_TRUE(button && button->image);
    const auto& state = delegate.menu()->state();
    EXPECT_EQ(button->accessibilityLabel, state.label);
    EXPECT_EQ(button->image->accessibilityDescription, state.label);

    // A click opens the core's menu, entry for entry.
    const auto menu = app.statusTray_.open(*items.front());
    ASSERT_TRUE(menu);
    EXPECT_EQ(identifiers(*menu), identifiers(delegate.menu()->state().items));
    const auto status = menu->item("menu.status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->title, delegate.menu()->state().items.front().title);
    app.statusTray_.close();
  }
}

// A client-less core runs no dictation of its own, so the phases the test
// hands the core's observer are the only ones the router sees.
PreferenceTable clientLess() {
  auto bundle = testing::LaunchedApp::serverBundle();
  bundle.erase("VelunorAPIOrigin");
  return bundle;
}

TEST_F(SetUp, TheDictationsPhaseMovesTheStatusIcon) {
  launch(clientLess());
  ASSERT_TRUE(delegate_->menu() && delegate_->dictationPorts());
  const auto& observer = delegate_->dictationPorts()->observer();
  const auto* button = delegate_->statusItem()->item()->button();
  ASSERT_TRUE(button && button->image);
  // This build cannot dictate: the slashed microphone.
  EXPECT_EQ(button->image->symbolName, "mic.slash");
  EXPECT_TRUE(button->image->isTemplate);

  const struct {
    const char* name;
    DictationPhase phase;
    MenuBarIcon icon;
    const char* symbol;
    bool coloured;
  } steps[] = {
      {"listening", {DictationPhase::listening{{}, std::nullopt}}, MenuBarIcon::listening, "mic", true},
      {"idle again", {DictationPhase::idle{true}}, MenuBarIcon::off, "mic.slash", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // The core's thread hands the event over; the router runs on main.
    ASSERT_TRUE(observer->onEvent(CoreEvent{CoreEvent::phase{step.phase}}).has_value());
    settle();
    EXPECT_EQ(delegate_->menu()->inputs().activity, VelunorCore::menuBarActivity(step.phase));
    EXPECT_EQ(delegate_->menu()->state().icon, step.icon);
    ASSERT_TRUE(button->image);
    EXPECT_EQ(button->image->symbolName, step.symbol);
    EXPECT_EQ(button->image->isTemplate, !step.coloured);
    EXPECT_EQ(button->accessibilityLabel, delegate_->menu()->state().label);
  }
}

// The menu reads the core for the heard text and the busy state, so these
// events only recompute it: a fact changed meanwhile shows then, and only
// then. Without a core no screen's late answer to the first launch's setup
// window recomputes the menu meanwhile, and the events still reach it.
TEST_F(Launch, TheHeardTextAndBusyEventsRecomputeTheMenuAndNoOtherDoes) {
  const struct {
    const char* name;
    CoreEvent event;
    bool recomputes;
  } cases[] = {
      {"last heard", {CoreEvent::lastHeard{true}}, true},
      {"busy", {CoreEvent::busy{true}}, true},
      {"recovery", {CoreEvent::recovery{true}}, false},
      {"template learning", {CoreEvent::templateLearning{true}}, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.outcomes_->failWithClient = true;
    app.outcomes_->failWithoutClient = true;
    app.launch();
    const auto& menu = app.delegate_->menu();
    ASSERT_TRUE(menu && app.delegate_->dictationPorts());
    ASSERT_FALSE(menu->inputs().setupCompleted);
    // Setup completes behind the menu's back.
    app.delegate_->preferences()->setSetupCompleted(true);
    app.delegate_->preferences()->setHoldToTalkKey(VelunorAgent::HoldToTalkKey::fn);
    ASSERT_TRUE(app.delegate_->dictationPorts()->observer()->onEvent(row.event).has_value());
    app.settle();
    EXPECT_EQ(menu->inputs().setupCompleted, row.recomputes);
  }
}

TEST_F(SetUp, AHoldKeyStatusChangeReachesTheMenuAndTheCore) {
  launch();
  const auto& menu = delegate_->menu();
  const auto& hotkey = delegate_->hotkey();
  ASSERT_TRUE(menu && hotkey);
  const auto before = core()->told().registrations.size();
  // The session starts, as the setup flow tells it once signed in.
  hotkey->sessionChanged(true);
  settle();
  EXPECT_EQ(menu->inputs().registration, VelunorPorts::keyRegistration(hotkey->status()));
  // Paused by the shell's own key recording, not through the menu.
  hotkey->pause(true, VelunorAgent::PauseOwner::keyRecording);
  settle();
  ASSERT_TRUE(std::holds_alternative<VelunorAgent::RegistrationStatus::paused>(hotkey->status().value))
      << hotkey->status().value.index();
  EXPECT_EQ(menu->inputs().registration, VelunorPorts::keyRegistration(hotkey->status()));
  EXPECT_FALSE(menu->inputs().personPaused);
  EXPECT_EQ(core()->told().registrations, (std::vector<bool>(before + 2, false)));
}

// A signed-in start whose session has not reached the hold key yet: here
// the setup flow never tells it (this computer was never added to the account),
// so the test alone decides when the restored session arrives. Whatever
// re-evaluates the hold key before (an activation, which the setup flow
// turns into a refresh; an opened menu) publishes nothing, so nobody is
// told that the person is signed out.
TEST_F(SetUp, NothingIsToldSignedOutWhileTheSessionIsRestored) {
  launch();
  const auto& hotkey = delegate_->hotkey();
  ASSERT_TRUE(hotkey && delegate_->menu());
  const auto item = statusTray_.items().front();
  const struct {
    const char* name;
    std::function<void()> reevaluate;
  } cases[] = {
      {"an activation", [&] { application_.raiseActivation(); }},
      {"the menu opened", [&] { ASSERT_TRUE(statusTray_.open(*item)); }},
      {"a refresh", [&] { hotkey->refresh(); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    row.reevaluate();
    settle();
    EXPECT_EQ(core()->told().registrations, std::vector<bool>{});
    EXPECT_TRUE(hotkey->registrations().empty());
    // Nor does the menu say it: it has no status row yet.
    EXPECT_FALSE(std::ranges::any_of(delegate_->menu()->state().items,
                                     [](const VelunorCore::MenuItem& entry) { return entry.id == "menu.status"; }));
  }
  // The restored session reaches the registration, as the setup flow
  // tells it.
  hotkey->sessionChanged(true);
  settle();
  EXPECT_EQ(core()->told().registrations, std::vector<bool>{false});
  EXPECT_TRUE(std::holds_alternative<VelunorAgent::RegistrationStatus::registered>(hotkey->status().value))
      << hotkey->status().value.index();
  ASSERT_FALSE(delegate_->menu()->state().items.empty());
  EXPECT_EQ(delegate_->menu()->state().items.front().id, "menu.status");
}

TEST_F(SetUp, PausingFromTheMenuSuspendsTheHoldKeyAndOffersResume) {
  launch();
  const auto& hotkey = delegate_->hotkey();
  ASSERT_TRUE(hotkey);
  hotkey->sessionChanged(true);
  settle();
  const auto item = statusTray_.items().front();
  ASSERT_TRUE(statusTray_.open(*item));
  // A registered key can be paused; the menu then offers to resume.
  ASSERT_TRUE(std::holds_alternative<VelunorAgent::RegistrationStatus::registered>(hotkey->status().value))
      << hotkey->status().value.index();
  ASSERT_TRUE(statusTray_.choose("menu.pause"));
  settle();
  EXPECT_TRUE(std::holds_alternative<VelunorAgent::RegistrationStatus::suspended>(hotkey->status().value));
  EXPECT_TRUE(delegate_->menu()->inputs().personPaused);
  const auto reopened = statusTray_.open(*item);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->item("menu.resume"));
  EXPECT_FALSE(reopened->item("menu.pause"));

  ASSERT_TRUE(statusTray_.choose("menu.resume"));
  settle();
  EXPECT_FALSE(delegate_->menu()->inputs().personPaused);
  EXPECT_TRUE(std::holds_alternative<VelunorAgent::RegistrationStatus::registered>(hotkey->status().value));
}

TEST_F(Launch, QuitFromTheMenuEndsTheApplicationOnceTheCoreHasShutDown) {
  launch();
  const auto item = statusTray_.items().front();
  ASSERT_TRUE(statusTray_.open(*item));
  ASSERT_TRUE(statusTray_.choose("menu.quit"));
  // The application's end stops the queue.
  queue_.run();
  EXPECT_TRUE(application_.isTerminated());
  EXPECT_EQ(core()->told().shutdowns, 2);
}

}  // namespace
}  // namespace VelunorApp::launched_menu_bar_test
