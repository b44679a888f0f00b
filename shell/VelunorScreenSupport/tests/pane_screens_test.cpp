#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorScreenSupport/pane_screens.hpp"

namespace VelunorScreenSupport {
namespace {

using namespace VelunorCore;

// Pane stores over in-test screens that keep a state and log each intent
// sent to them under the pane's name; the pane signals are the core's.
struct Panes : ::testing::Test {
  Panes() { main.poll(); }

  template <typename State, typename Intent>
  std::shared_ptr<ScreenStore<State, Intent>> pane(const std::string& name, State state, std::vector<Intent>& intents) {
    return ScreenStore<State, Intent>::make(
        main, [state] { return state; },
        [this, name, &intents](const Intent& intent) {
          sent.push_back(name);
          intents.push_back(intent);
        },
        [](const auto&) {});
  }
  SnippetsState snippetsOffered(bool offered) {
    SnippetsState state;
    state.offered = offered;
    return state;
  }

  VelunorPlatform::MainQueue main{1};
  std::vector<std::string> sent;
  std::vector<HomeIntent> home;
  std::vector<AccountIntent> account;
  std::vector<DictionaryIntent> dictionary;
  std::vector<SnippetsIntent> snippets;
  std::vector<SettingsIntent> settings;
};

const PaneEvent keyOnHome{PaneEvent::key{MainPane::home}};
const PaneLayout sidebar{PaneLayout::sidebar{}};

TEST_F(Panes, ASignalForAnAbsentStoreIsSkippedAndTheNextStillGoesOut) {
  // The key window's signals: the account, the settings (absent here), the
  // home pane, then the lists that count.
  PaneScreens panes;
  panes.home = pane("home", HomeState{}, home);
  panes.account = pane("account", AccountState{}, account);
  panes.dictionary = pane("dictionary", DictionaryState{}, dictionary);
  panes.send(keyOnHome, sidebar);
  EXPECT_EQ(sent, (std::vector<std::string>{"account", "home", "dictionary"}));
  EXPECT_EQ(home, std::vector<HomeIntent>{HomeIntent::shown});
  EXPECT_EQ(account, std::vector<AccountIntent>{AccountIntent::shown});
  EXPECT_EQ(dictionary, std::vector<DictionaryIntent>{DictionaryIntent{DictionaryIntent::counted{}}});

  // With the settings store the skipped signal goes out in its place.
  sent.clear();
  panes.settings = pane("settings", SettingsState{}, settings);
  panes.send(keyOnHome, sidebar);
  EXPECT_EQ(sent, (std::vector<std::string>{"account", "settings", "home", "dictionary"}));
  EXPECT_EQ(settings, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::windowKey{true}}});
  // Nothing reached the main queue: sending changes no state.
  EXPECT_EQ(main.poll(), 0U);
}

TEST_F(Panes, WhetherSnippetsAreOfferedIsReadFromTheSnippetsStore) {
  struct Case {
    const char* name;
    bool hasStore;
    bool offered;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases{
      {"no snippets store", false, true, {"home", "dictionary"}},
      {"snippets not offered", true, false, {"home", "dictionary"}},
      {"snippets offered", true, true, {"home", "dictionary", "snippets"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    snippets.clear();
    PaneScreens panes;
    panes.home = pane("home", HomeState{}, home);
    panes.dictionary = pane("dictionary", DictionaryState{}, dictionary);
    if (c.hasStore) panes.snippets = pane("snippets", snippetsOffered(c.offered), snippets);
    // The home tab beside the settings tabs: home shown, the lists counted.
    panes.send(PaneEvent{PaneEvent::selected{MainPane::settings, MainPane::home}},
               PaneLayout{PaneLayout::tabs{SettingsPane::general}});
    EXPECT_EQ(sent, c.sent);
    if (c.hasStore && c.offered) {
      EXPECT_EQ(snippets, std::vector<SnippetsIntent>{SnippetsIntent{SnippetsIntent::counted{}}});
    }
  }
}

}  // namespace
}  // namespace VelunorScreenSupport
