#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "content_panes.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::main_window_model_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

// A pane store over a held screen whose intents all go into one log, in the
// order the model's events sent them, each as the core's signal for that
// pane would name it.
template <typename State, typename Intent>
struct LoggedPane {
  using Held = VelunorScreenSupport::Testing::HeldScreen<State, Intent>;
  using Store = VelunorScreenSupport::ScreenStore<State, Intent>;

  template <typename Signal>
  static LoggedPane make(VelunorPlatform::MainQueue& main, std::vector<PaneSignal>& log, State first, Signal) {
    LoggedPane pane;
    pane.screen = std::make_shared<Held>(std::move(first));
    pane.store = Store::make(
        main, [screen = pane.screen] { return screen->state(); },
        [&log](const Intent& intent) { log.push_back(PaneSignal{Signal{intent}}); },
        [screen = pane.screen](const std::shared_ptr<ScreenObserver>& relay) { screen->observe(relay); });
    return pane;
  }
  void publish(State state) {
    screen->hold(std::move(state), ++revision);
    screen->tell(revision);
  }

  std::shared_ptr<Held> screen;
  std::shared_ptr<Store> store;
  std::uint64_t revision = 0;
};

SnippetsState snippetsState(bool offered, std::optional<std::string> badge = std::nullopt) {
  SnippetsState state{};
  state.offered = offered;
  state.badge = std::move(badge);
  return state;
}
DictionaryState dictionaryState(std::optional<std::string> badge) {
  DictionaryState state{};
  state.badge = std::move(badge);
  return state;
}
ServiceState serviceState(std::optional<std::string> email) {
  ServiceState state{};
  state.email = std::move(email);
  return state;
}

PaneSignal toSettings(SettingsIntent intent) { return {PaneSignal::settings{std::move(intent)}}; }
const PaneSignal homeShown{PaneSignal::home{HomeIntent::shown}};
const PaneSignal accountShown{PaneSignal::account{AccountIntent::shown}};
const PaneSignal dictionaryAppeared{PaneSignal::dictionary{DictionaryIntent{DictionaryIntent::appeared{}}}};
const PaneSignal dictionaryCounted{PaneSignal::dictionary{DictionaryIntent{DictionaryIntent::counted{}}}};
const PaneSignal snippetsAppeared{PaneSignal::snippets{SnippetsIntent{SnippetsIntent::appeared{}}}};
const PaneSignal snippetsCounted{PaneSignal::snippets{SnippetsIntent{SnippetsIntent::counted{}}}};
const PaneSignal templatesAppeared{PaneSignal::templates{TemplatesIntent{TemplatesIntent::appeared{}}}};
const PaneSignal settingsShown = toSettings({SettingsIntent::shown{}});
const PaneSignal settingsLeft = toSettings({SettingsIntent::left{}});
PaneSignal settingsShowing(bool on) { return toSettings({SettingsIntent::showing{on}}); }
PaneSignal settingsSelect(SettingsPane pane) { return toSettings({SettingsIntent::select{pane}}); }

// The model over every pane store, the settings section and the service
// store, all held by the test; each pane's intents land in `log`.
class MainWindow : public ::testing::Test {
 protected:
  MainWindow() { main.poll(); }

  // Snippets as the account has them: offered or not, or no store at all.
  enum class Snippets { offered, notOffered, absent };

  MainWindowModel& open(Snippets offer = Snippets::offered) {
    home = LoggedPane<HomeState, HomeIntent>::make(main, log, HomeState{}, PaneSignal::home{});
    dictionary =
        LoggedPane<DictionaryState, DictionaryIntent>::make(main, log, dictionaryState("3"), PaneSignal::dictionary{});
    snippets = LoggedPane<SnippetsState, SnippetsIntent>::make(
        main, log, snippetsState(offer == Snippets::offered, "2"), PaneSignal::snippets{});
    templates = LoggedPane<TemplatesState, TemplatesIntent>::make(main, log, TemplatesState{}, PaneSignal::templates{});
    account = LoggedPane<AccountState, AccountIntent>::make(main, log, AccountState{}, PaneSignal::account{});
    settings = LoggedPane<SettingsState, SettingsIntent>::make(main, log, settingsState(), PaneSignal::settings{});
    section =
        SettingsSection::make(settings.store, nullptr, nullptr, [] { return std::shared_ptr<KeyRecordingStore>{}; });
    service = std::make_unique<HeldStore<ServiceState, ServiceIntent>>(main, serviceState("ada@example.com"));
    settle();
    model = std::make_unique<MainWindowModel>(
        MainWindowModel::Stores{home.store, dictionary.store, offer == Snippets::absent ? nullptr : snippets.store,
                                templates.store, account.store, section, service->store});
    return *model;
  }
  // Runs every telling of the held screens, so the stores take what they
  // publish.
  void settle() {
    while (main.poll() > 0) {
    }
  }
  // Selects `pane` and forgets what that reported.
  void selectQuietly(std::optional<MainPane> pane) {
    model->setSelection(pane);
    log.clear();
  }

  VelunorPlatform::MainQueue main{1};
  std::vector<PaneSignal> log;
  LoggedPane<HomeState, HomeIntent> home;
  LoggedPane<DictionaryState, DictionaryIntent> dictionary;
  LoggedPane<SnippetsState, SnippetsIntent> snippets;
  LoggedPane<TemplatesState, TemplatesIntent> templates;
  LoggedPane<AccountState, AccountIntent> account;
  LoggedPane<SettingsState, SettingsIntent> settings;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<HeldStore<ServiceState, ServiceIntent>> service;
  std::unique_ptr<MainWindowModel> model;
};

TEST_F(MainWindow, CreationReportsOnlyTheWindowOpenedOnHome) {
  // The first selection of home is made without asking; a reported
  // selected(home, home) would have shown the home pane.
  const auto& made = open();
  EXPECT_EQ(made.selection(), MainPane::home);
  EXPECT_TRUE(made.asks());
  EXPECT_EQ(log, std::vector<PaneSignal>{settingsShowing(false)});
}

TEST_F(MainWindow, SnippetsNotOfferedGiveWayToTheDictionaryReportingThatMoveFirst) {
  struct Case {
    const char* name;
    Snippets offer;
    std::optional<MainPane> from;
    MainPane shown;
    std::vector<PaneSignal> signals;
  };
  // From settings the two events differ: selected(snippets, dictionary)
  // only shows the dictionary; selected(settings, dictionary) also leaves
  // the settings.
  const std::vector<Case> cases{
      {"offered", Snippets::offered, MainPane::home, MainPane::snippets, {snippetsAppeared}},
      {"not offered, from home",
       Snippets::notOffered,
       MainPane::home,
       MainPane::dictionary,
       {dictionaryAppeared, dictionaryAppeared}},
      {"not offered, from settings",
       Snippets::notOffered,
       MainPane::settings,
       MainPane::dictionary,
       {dictionaryAppeared, settingsShowing(false), settingsLeft, dictionaryAppeared}},
      {"no store, from settings",
       Snippets::absent,
       MainPane::settings,
       MainPane::dictionary,
       {dictionaryAppeared, settingsShowing(false), settingsLeft, dictionaryAppeared}},
      {"not offered, from no selection",
       Snippets::notOffered,
       std::nullopt,
       MainPane::dictionary,
       {dictionaryAppeared, dictionaryAppeared}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    open(c.offer);
    selectQuietly(c.from);
    model->setSelection(MainPane::snippets);
    EXPECT_EQ(model->selection(), c.shown);
    EXPECT_EQ(log, c.signals);
  }
}

TEST_F(MainWindow, AnEqualAssignmentIsStillReportedButTellsNoObserver) {
  struct Case {
    MainPane pane;
    PaneSignal signal;
  };
  for (const auto& c : std::vector<Case>{{MainPane::dictionary, dictionaryAppeared},
                                         {MainPane::settings, settingsShown},
                                         {MainPane::home, homeShown}}) {
    SCOPED_TRACE(static_cast<int>(c.pane));
    open();
    selectQuietly(c.pane);
    int heard = 0;
    const auto tracked = Views::trackOnce([&] { (void)model->selection(); }, [&] { ++heard; });
    model->setSelection(c.pane);
    EXPECT_EQ(log, std::vector<PaneSignal>{c.signal});
    EXPECT_EQ(heard, 0);

    // A real change is heard.
    model->setSelection(MainPane::templates);
    EXPECT_EQ(heard, 1);
  }
}

TEST_F(MainWindow, ShowingASettingsPaneSelectsItAndOnSettingsReportsNoPaneEvent) {
  open();
  log.clear();
  model->show(SettingsPane::privacy);
  EXPECT_EQ(model->selection(), MainPane::settings);
  EXPECT_EQ(log,
            (std::vector<PaneSignal>{settingsSelect(SettingsPane::privacy), settingsShowing(true), settingsShown}));

  log.clear();
  int heard = 0;
  const auto tracked = Views::trackOnce([&] { (void)model->selection(); }, [&] { ++heard; });
  model->show(SettingsPane::general);
  EXPECT_EQ(log, std::vector<PaneSignal>{settingsSelect(SettingsPane::general)});
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(model->selection(), MainPane::settings);
}

TEST_F(MainWindow, WithoutAnyStoreTheChromeHasNoFactsAndEveryEventIsDropped) {
  MainWindowModel bare{MainWindowModel::Stores{}};
  EXPECT_EQ(bare.selection(), MainPane::home);
  EXPECT_EQ(bare.chrome(), chromeState(ChromeInputs{MainPane::home, SettingsPane::general, false, std::nullopt,
                                                    std::nullopt, std::nullopt}));

  // No snippets store means snippets are not offered.
  bare.setSelection(MainPane::snippets);
  EXPECT_EQ(bare.selection(), MainPane::dictionary);
  bare.send(PaneEvent{PaneEvent::key{MainPane::dictionary}});
  bare.send(PaneEvent{PaneEvent::closed{}});
  bare.show(SettingsPane::apps);
  EXPECT_EQ(bare.selection(), MainPane::settings);
  EXPECT_EQ(bare.chrome(), chromeState(ChromeInputs{MainPane::settings, SettingsPane::general, false, std::nullopt,
                                                    std::nullopt, std::nullopt}));
  bare.followSnippetsSwitch();
  EXPECT_EQ(bare.selection(), MainPane::settings);
}

TEST_F(MainWindow, TheChromeIsTheCoresForEachStoresStateAndFollowsItsChanges) {
  // On settings, so that the settings store's pane names the heading.
  open();
  selectQuietly(MainPane::settings);
  auto inputs = ChromeInputs{MainPane::settings, SettingsPane::shortcuts, true, "3", "2", "ada@example.com"};
  EXPECT_EQ(model->chrome(), chromeState(inputs));

  struct Change {
    const char* name;
    std::function<void()> make;
    std::function<void(ChromeInputs&)> expected;
  };
  const std::vector<Change> changes{
      {"a new dictionary badge", [&] { dictionary.publish(dictionaryState("4")); },
       [](ChromeInputs& in) { in.dictionaryBadge = "4"; }},
      {"snippets no longer offered, without a badge", [&] { snippets.publish(snippetsState(false)); },
       [](ChromeInputs& in) {
         in.snippetsOffered = false;
         in.snippetsBadge = std::nullopt;
       }},
      {"another settings pane",
       [&] {
         auto state = settingsState();
         state.selection = SettingsPane::microphone;
         settings.publish(std::move(state));
       },
       [](ChromeInputs& in) { in.settingsPane = SettingsPane::microphone; }},
      {"another e-mail", [&] { service->publish(serviceState("grace@example.com")); },
       [](ChromeInputs& in) { in.email = "grace@example.com"; }},
      {"the selection cleared", [&] { model->setSelection(std::nullopt); },
       [](ChromeInputs& in) { in.selection = std::nullopt; }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    const auto before = chromeState(inputs);
    change.expected(inputs);
    ASSERT_NE(chromeState(inputs), before) << "a change the chrome would not show proves nothing";
    int heard = 0;
    const auto tracked = Views::trackOnce([&] { (void)model->chrome(); }, [&] { ++heard; });
    change.make();
    settle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(model->chrome(), chromeState(inputs));
  }
}

TEST_F(MainWindow, AClearedSelectionIsReportedAsSelectingNothing) {
  open();
  selectQuietly(MainPane::settings);
  model->setSelection(std::nullopt);
  EXPECT_EQ(model->selection(), std::nullopt);
  // Leaving the settings for no pane shows none.
  EXPECT_EQ(log, (std::vector<PaneSignal>{settingsShowing(false), settingsLeft}));

  log.clear();
  model->setSelection(MainPane::templates);
  EXPECT_EQ(log, std::vector<PaneSignal>{templatesAppeared});
}

TEST_F(MainWindow, FollowingTheSnippetsSwitchLeavesThemOnlyOnceTheyAreNoLongerOffered) {
  open();
  selectQuietly(MainPane::snippets);
  model->followSnippetsSwitch();
  EXPECT_EQ(model->selection(), MainPane::snippets);
  EXPECT_TRUE(log.empty());

  // The model does not watch the flag itself: whoever does calls it.
  snippets.publish(snippetsState(false));
  settle();
  EXPECT_EQ(model->selection(), MainPane::snippets);
  model->followSnippetsSwitch();
  EXPECT_EQ(model->selection(), MainPane::dictionary);
  EXPECT_EQ(log, std::vector<PaneSignal>{dictionaryAppeared});
}

TEST_F(MainWindow, AnEventIsSentAsTheSidebarLaysThePanesOut) {
  // Beside a sidebar the key window refreshes the account first; in tabs it
  // would not.
  open();
  log.clear();
  model->send(PaneEvent{PaneEvent::key{MainPane::home}});
  EXPECT_EQ(log, (std::vector<PaneSignal>{accountShown, toSettings({SettingsIntent::windowKey{true}}), homeShown,
                                          dictionaryCounted, snippetsCounted}));
}

}  // namespace
}  // namespace VelunorPresentation::main_window_model_test
