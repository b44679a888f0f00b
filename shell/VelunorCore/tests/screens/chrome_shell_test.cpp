// The chrome's and the menu bar's free functions at their edges, as the
// shell's main thread calls them: answers that are empty, inputs left at
// their defaults, entries the menu does not offer, and the activity of
// every phase.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"

namespace VelunorCore::testing::screens::chrome {
namespace {

TEST(ChromeShell, PaneSignalsMayBeNone) {
  struct Case {
    const char* name;
    PaneEvent event;
    PaneLayout layout;
    std::size_t signals;
  };
  const PaneLayout sidebar{PaneLayout::sidebar{}};
  const PaneLayout tabs{PaneLayout::tabs{SettingsPane::privacy}};
  const std::vector<Case> cases{
      {"nothing selected beside the sidebar", {PaneEvent::selected{std::nullopt, std::nullopt}}, sidebar, 0},
      {"nothing selected in tabs", {PaneEvent::selected{std::nullopt, std::nullopt}}, tabs, 0},
      {"a key window without a pane in tabs", {PaneEvent::key{std::nullopt}}, tabs, 0},
      // Beside them, events that always tell the panes something.
      {"resigned", {PaneEvent::resigned{}}, sidebar, 2},
      {"closed", {PaneEvent::closed{}}, tabs, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paneSignals(c.event, c.layout, true).size(), c.signals);
  }
}

TEST(ChromeShell, AboutLinesTakeEmptyTextsAsTheyAre) {
  struct Case {
    std::string shortVersion;
    std::string build;
    std::string version;
  };
  for (const auto& c :
       {Case{"", "40", "Version  (40)"}, Case{"1.2", "", "Version 1.2 ()"}, Case{"", "", "Version  ()"}}) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(aboutLines(c.shortVersion, c.build), (AboutLines{"Velunor", c.version, "Speaks protocol 1"}));
  }
}

TEST(ChromeShell, MenuBarInputsHoldOnlyWhatTheyWereGiven) {
  struct Case {
    KeyRegistration registration;
    bool setupCompleted;
    bool dictationAvailable;
    MicrophoneAuthorization microphone;
  };
  const std::vector<Case> cases{
      {KeyRegistration{KeyRegistration::signedOut{}}, false, false, MicrophoneAuthorization::notDetermined},
      {KeyRegistration{KeyRegistration::registered{HoldKey::rightCommand}}, true, true,
       MicrophoneAuthorization::denied},
  };
  for (const auto& c : cases) {
    MenuBarInputs expected{};
    expected.registration = c.registration;
    expected.activity = MenuBarActivity::idle;
    expected.setupCompleted = c.setupCompleted;
    expected.dictationAvailable = c.dictationAvailable;
    expected.microphone = c.microphone;
    EXPECT_EQ(menuBarInputs(c.registration, c.setupCompleted, c.dictationAvailable, c.microphone), expected);
  }
}

MenuItem item(std::string id, bool enabled, std::optional<MenuIntent> intent, std::vector<MenuItem> children = {}) {
  MenuItem made{};
  made.id = std::move(id);
  made.kind = children.empty() ? MenuItemKind::action : MenuItemKind::submenu;
  made.title = made.id;
  made.enabled = enabled;
  made.intent = std::move(intent);
  made.children = std::move(children);
  return made;
}

TEST(ChromeShell, TheMenuAllowsOnlyWhatAnEnabledEntryCarries) {
  const MenuBarState menu{
      MenuBarStatus{MenuBarStatus::ready{HoldKey::fn}},
      MenuBarIcon::idle,
      "Velunor",
      {item("pause", true, MenuIntent{MenuIntent::pause{}}), item("resume", false, MenuIntent{MenuIntent::resume{}}),
       item("off", false, std::nullopt, {item("quit", true, MenuIntent{MenuIntent::quit{}})}),
       item("on", true, std::nullopt,
            {item("about", true, MenuIntent{MenuIntent::about{}}),
             item("deeper", true, std::nullopt, {item("account", true, MenuIntent{MenuIntent::account{}})}),
             item("settings", false, MenuIntent{MenuIntent::settings{}})})},
  };
  struct Case {
    const char* name;
    MenuIntent intent;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"enabled at the top", {MenuIntent::pause{}}, true},
      {"disabled at the top", {MenuIntent::resume{}}, false},
      {"enabled below a disabled submenu", {MenuIntent::quit{}}, false},
      {"enabled below an enabled submenu", {MenuIntent::about{}}, true},
      {"two submenus down", {MenuIntent::account{}}, true},
      {"disabled below an enabled submenu", {MenuIntent::settings{}}, false},
      {"carried by no entry", {MenuIntent::dictionary{}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menuBarAllows(menu, c.intent), c.allowed);
  }
  EXPECT_FALSE(menuBarAllows(MenuBarState{menu.status, menu.icon, "", {}}, MenuIntent{MenuIntent::pause{}}))
      << "an empty menu allows nothing";
}

TEST(ChromeShell, TheMenuBarsActivityOfEveryPhase) {
  const DictationAttemptId attempt{3};
  struct Case {
    const char* name;
    DictationPhase phase;
    MenuBarActivity activity;
  };
  const std::vector<Case> cases{
      {"idle", {DictationPhase::idle{true}}, MenuBarActivity::idle},
      {"refused", {DictationPhase::refused{attempt, {DictationRefusal::applicationOff{}}}}, MenuBarActivity::idle},
      {"listening", {DictationPhase::listening{attempt, "hel"}}, MenuBarActivity::listening},
      {"writing", {DictationPhase::writing{attempt, std::nullopt}}, MenuBarActivity::writing},
      {"previewing", {DictationPhase::previewing{attempt, "hello"}}, MenuBarActivity::writing},
      {"executing", {DictationPhase::executing{attempt}}, MenuBarActivity::writing},
      {"completed", {DictationPhase::completed{attempt, SessionOutcome::applied}}, MenuBarActivity::idle},
      {"cancelled", {DictationPhase::cancelled{attempt, DictationCancel::user}}, MenuBarActivity::idle},
      {"failed offline", {DictationPhase::failed{attempt, {DictationFailure::offline{}}}}, MenuBarActivity::idle},
      {"failed at the fair-use limit",
       {DictationPhase::failed{attempt, {DictationFailure::accessLimit{DictationAccessLimit::fairUse}}}},
       MenuBarActivity::idle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menuBarActivity(c.phase), c.activity);
  }
}

}  // namespace
}  // namespace VelunorCore::testing::screens::chrome
