#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/main_window_view.hpp"
#include "kit_probe.hpp"
#include "main_window_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::main_window_view_test {
namespace {

namespace Core = VelunorCore;
namespace Views = VelunorPlatform::Views;
namespace T = VelunorPresentation::Testing;
using Core::MainPane;
using Core::SettingsPane;
using Row = MainWindowView::Row;

// What was sent after the first `from` intents.
template <typename Intent>
std::vector<Intent> since(const std::vector<Intent>& sent, std::size_t from) {
  return {sent.begin() + static_cast<std::ptrdiff_t>(from), sent.end()};
}

// The main window over screens the test holds, or over no stores at all.
class MainWindowViewTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  // The screens and the model over them, with no window yet.
  void make(T::MainWindowFacts facts = {}) {
    screens_ = std::make_unique<T::MainWindowScreens>(queue_, std::move(facts));
    model_ = std::make_shared<MainWindowModel>(screens_->stores());
  }
  Views::Probe& shown(T::MainWindowFacts facts = {}) {
    make(std::move(facts));
    return openWindow();
  }
  Views::Probe& shownOver(MainWindowModel::Stores stores) {
    model_ = std::make_shared<MainWindowModel>(std::move(stores));
    return openWindow();
  }
  MainWindowView view() { return MainWindowView{model_, queue_, &announcer_}; }
  Views::Probe& openWindow() {
    return open([this] { return view().body(); });
  }
  // Lets the stores take what the held screens told them.
  void settle() {
    while (queue_.poll() > 0) {
    }
  }

  const Views::Element& sidebar() const { return probe_->find(MainWindowView::sidebarIdentifier); }
  std::string highlighted() const { return sidebar().node.selection; }
  // The detail column: the banner when there is one, then the pane.
  const Views::Element& detail() const { return window_->root().children.at(0).children.at(2); }
  // The identity the shown pane goes by; empty for nothing shown.
  std::string shownPane() const { return detail().children.back().node.modifiers.id.value_or(""); }
  bool pick(const Row& row) { return probe_->pick(MainWindowView::sidebarIdentifier, MainWindowView::tag(row)); }

  std::unique_ptr<T::MainWindowScreens> screens_;
  std::shared_ptr<MainWindowModel> model_;
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
};

TEST_F(MainWindowViewTest, TheSidebarListsTheCoresPanesTheSettingsRowsAndTheAccountRow) {
  T::MainWindowFacts facts;
  facts.dictionary.badge = "3";
  facts.snippets.badge = "2";
  facts.service.email = "ada@example.com";
  shown(std::move(facts));

  struct Item {
    std::string tag, label, symbol;
    std::optional<std::string> badge;
  };
  const std::vector<std::pair<std::string, std::vector<Item>>> expected{
      {"",
       {{"main.home", "Home", "chart.bar", std::nullopt},
        {"main.dictionary", "Dictionary", "book", "3"},
        {"main.snippets", "Snippets", "text.quote", "2"},
        {"main.templates", "Templates", "doc.text", std::nullopt}}},
      {"Settings",
       {{"settings.general", "General", "gearshape", std::nullopt},
        {"settings.profession", "Profession", "briefcase", std::nullopt},
        {"settings.shortcuts", "Shortcuts", "key", std::nullopt},
        {"settings.microphone", "Microphone", "mic", std::nullopt},
        {"settings.writingStyle", "Writing style", "bolt", std::nullopt},
        {"settings.apps", "Apps", "laptopcomputer", std::nullopt},
        {"settings.privacy", "Privacy", "shield", std::nullopt}}},
      {"Account", {{"main.account", "ada@example.com", "person", std::nullopt}}},
  };
  const auto& sections = sidebar().node.sections;
  ASSERT_EQ(sections.size(), expected.size());
  for (std::size_t s = 0; s < sections.size(); ++s) {
    SCOPED_TRACE(expected[s].first);
    EXPECT_EQ(sections[s].title, expected[s].first);
    ASSERT_EQ(sections[s].items.size(), expected[s].second.size());
    for (std::size_t i = 0; i < sections[s].items.size(); ++i) {
      const auto& item = sections[s].items[i];
      const auto& want = expected[s].second[i];
      EXPECT_EQ(item.tag, want.tag);
      EXPECT_EQ(item.label, want.label);
      EXPECT_EQ(item.symbol, want.symbol);
      EXPECT_EQ(item.badge, want.badge) << want.tag;
      // Every row's tag names the row it stands for, and no other.
      const auto row = MainWindowView::row(item.tag);
      ASSERT_TRUE(row) << want.tag;
      EXPECT_EQ(MainWindowView::tag(*row), item.tag);
    }
  }
  EXPECT_EQ(MainWindowView::row(""), std::nullopt);
  EXPECT_EQ(MainWindowView::row("main.general"), std::nullopt);
  EXPECT_EQ(highlighted(), "main.home");
  EXPECT_EQ(shownPane(), "home");
}

TEST_F(MainWindowViewTest, TheAccountRowNeverShowsABadge) {
  // The core gives the account row none today; a badge it might give is
  // still not drawn, while the panes keep theirs.
  auto chrome = Core::chromeState(
      Core::ChromeInputs{MainPane::account, SettingsPane::general, true, "3", "2", "ada@example.com"});
  for (const std::optional<std::string>& badge : {std::optional<std::string>{}, std::optional<std::string>{"9"}}) {
    chrome.account.badge = badge;
    const auto sections = MainWindowView::sidebar(chrome);
    ASSERT_EQ(sections.size(), 3U);
    ASSERT_EQ(sections[2].items.size(), 1U);
    EXPECT_EQ(sections[2].items[0].badge, std::nullopt);
    EXPECT_EQ(sections[0].items.at(1).badge, "3");
  }
}

TEST_F(MainWindowViewTest, OnSettingsTheHighlightedRowIsTheSettingsScreensPaneAndAnotherRowOnlySelectsIt) {
  T::MainWindowFacts facts;
  facts.settings = T::everyPane(SettingsPane::shortcuts);
  auto& probe = shown(std::move(facts));
  auto& screen = *screens_->settingsScreen;

  // From home the settings row shows that pane: select it, then the pane
  // events of coming to the settings.
  auto before = screen.sent().size();
  ASSERT_TRUE(pick(Row{SettingsPane::privacy}));
  EXPECT_EQ(model_->selection(), MainPane::settings);
  auto sent = since(screen.sent(), before);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), Core::SettingsIntent{Core::SettingsIntent::select{SettingsPane::privacy}});
  EXPECT_GT(sent.size(), 1U);
  // The row follows the settings screen, not the click.
  EXPECT_EQ(highlighted(), "settings.shortcuts");
  EXPECT_EQ(shownPane(), "settings");
  EXPECT_EQ(T::drawnTexts(detail()).at(0), "Shortcuts") << "the core's heading for the settings screen's pane";
  screen.publish(T::everyPane(SettingsPane::privacy));
  probe.settle();
  EXPECT_EQ(highlighted(), "settings.privacy");
  EXPECT_EQ(T::drawnTexts(detail()).at(0), "Privacy");

  // Already on settings, another row sends its select and no pane event.
  before = screen.sent().size();
  ASSERT_TRUE(pick(Row{SettingsPane::general}));
  EXPECT_EQ(
      since(screen.sent(), before),
      std::vector<Core::SettingsIntent>{Core::SettingsIntent{Core::SettingsIntent::select{SettingsPane::general}}});
  EXPECT_EQ(model_->selection(), MainPane::settings);

  // A main row leaves the settings for its pane.
  ASSERT_TRUE(pick(Row{MainPane::templates}));
  EXPECT_EQ(model_->selection(), MainPane::templates);
  EXPECT_EQ(highlighted(), "main.templates");
  EXPECT_EQ(shownPane(), "templates");
}

TEST_F(MainWindowViewTest, WhenTheCoreShowsTheDictionaryForSnippetsItsRowIsHighlightedUntilTheSwitchIsFollowed) {
  // Snippets selected while offered, then no longer offered before the
  // window first appears: the first appearance follows nothing.
  make();
  auto& snippets = screens_->snippets;
  model_->setSelection(MainPane::snippets);
  auto state = T::MainWindowFacts::offeredSnippets();
  state.offered = false;
  snippets.publish(state);
  settle();
  auto& probe = openWindow();
  EXPECT_EQ(model_->selection(), MainPane::snippets);
  EXPECT_EQ(highlighted(), "main.dictionary");
  EXPECT_EQ(shownPane(), "dictionary");
  EXPECT_EQ(view().selectedRow(), Row{MainPane::dictionary});

  // Offered again: the window follows, and snippets stay.
  state.offered = true;
  snippets.publish(state);
  probe.settle();
  EXPECT_EQ(model_->selection(), MainPane::snippets);
  EXPECT_EQ(highlighted(), "main.snippets");
  EXPECT_EQ(shownPane(), "snippets");

  // No longer offered while the window shows them: it leaves for the
  // dictionary, and the dictionary screen hears of it.
  const auto before = screens_->dictionary.sent().size();
  state.offered = false;
  snippets.publish(state);
  probe.settle();
  EXPECT_EQ(model_->selection(), MainPane::dictionary);
  EXPECT_EQ(highlighted(), "main.dictionary");
  EXPECT_EQ(shownPane(), "dictionary");
  EXPECT_FALSE(since(screens_->dictionary.sent(), before).empty());
}

TEST_F(MainWindowViewTest, WithoutStoresThePanesShowNothingButTheAccountRowKeepsItsHeading) {
  shownOver({});
  struct Case {
    Row row;
    std::string highlighted;
    std::string pane;
    std::vector<std::string> texts;
  };
  // Without a settings section its pane is taken to be the general one.
  const std::vector<Case> cases{
      {Row{MainPane::dictionary}, "main.dictionary", "", {}},
      {Row{MainPane::templates}, "main.templates", "", {}},
      {Row{SettingsPane::privacy}, "settings.general", "", {}},
      {Row{MainPane::account}, "main.account", "account", {"Account"}},
      {Row{MainPane::home}, "main.home", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(MainWindowView::tag(c.row));
    ASSERT_TRUE(pick(c.row));
    EXPECT_EQ(highlighted(), c.highlighted);
    EXPECT_EQ(shownPane(), c.pane);
    EXPECT_EQ(T::drawnTexts(detail()), c.texts);
    EXPECT_EQ(detail().children.size(), 1U) << "no banner without a service store";
  }
  // Titled by the core without an e-mail.
  EXPECT_EQ(sidebar().node.sections.at(2).items.at(0).label, "Account");
}

TEST_F(MainWindowViewTest, WhileAShortcutIsRecordedTheWindowTakesNoInputAndOnlyTheSheetSpeaks) {
  T::MainWindowFacts facts;
  facts.settings = T::everyPane(SettingsPane::shortcuts);
  facts.sheet = T::sheetState();
  auto& probe = shown(std::move(facts));
  ASSERT_TRUE(pick(Row{SettingsPane::shortcuts}));
  ASSERT_TRUE(probe.exists("settings.shortcuts.add"));
  EXPECT_FALSE(probe.exists("keyRecording.sheet"));

  auto recording = T::everyPane(SettingsPane::shortcuts);
  recording.shortcuts.recording = true;
  screens_->settingsScreen->publish(recording);
  probe.settle();

  const auto& root = window_->root();
  ASSERT_TRUE(root.overlay);
  EXPECT_EQ(root.node.modifiers.overlayAlignment, Views::Alignment::center);
  const auto nodes = T::tree(root);
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].identifier, "keyRecording.sheet");
  EXPECT_FALSE(pick(Row{MainPane::home}));
  EXPECT_FALSE(probe.press("settings.shortcuts.add"));
  EXPECT_EQ(model_->selection(), MainPane::settings);
  // The sheet itself takes input.
  ASSERT_TRUE(probe.press("keyRecording.cancel"));
  EXPECT_EQ(screens_->sheet->sent(), std::vector<Core::KeyRecordingIntent>{Core::KeyRecordingIntent::cancel});

  // The recording over, the window is back.
  screens_->settingsScreen->publish(T::everyPane(SettingsPane::shortcuts));
  probe.settle();
  EXPECT_FALSE(window_->root().overlay);
  EXPECT_FALSE(probe.exists("keyRecording.sheet"));
  EXPECT_TRUE(T::accessibilityNode(window_->root(), MainWindowView::sidebarIdentifier));
  EXPECT_TRUE(pick(Row{MainPane::home}));
  EXPECT_EQ(model_->selection(), MainPane::home);
}

TEST_F(MainWindowViewTest, WithNoSelectionNoRowIsHighlightedAndTheCoresPaneIsShown) {
  auto& probe = shown();
  ASSERT_TRUE(pick(Row{MainPane::templates}));
  view().select(std::nullopt);
  probe.settle();
  EXPECT_EQ(model_->selection(), std::nullopt);
  EXPECT_EQ(highlighted(), "");
  EXPECT_EQ(view().selectedRow(), std::nullopt);
  const auto named = MainWindowView::tag(Row{model_->chrome().shown});
  EXPECT_EQ("main." + shownPane(), named);
}

TEST_F(MainWindowViewTest, TheServiceBannerSitsAboveThePaneWhileTheServiceReportsOne) {
  T::MainWindowFacts facts;
  facts.service = T::updateRequiredBanner();
  auto& probe = shown(std::move(facts));
  ASSERT_EQ(detail().children.size(), 2U);
  EXPECT_EQ(detail().children.front().node.modifiers.accessibilityIdentifier, "banner");
  EXPECT_EQ(shownPane(), "home");
  EXPECT_EQ(announcer_.announcements(), std::vector<std::string>{"This version of Velunor is no longer supported."});
  ASSERT_TRUE(probe.press("service.howToUpdate"));
  EXPECT_EQ(screens_->service.sent(), std::vector<Core::ServiceIntent>{Core::ServiceIntent::howToUpdate});

  // Another pane under the same banner: it is not shown again.
  announcer_.clear();
  ASSERT_TRUE(pick(Row{MainPane::dictionary}));
  EXPECT_EQ(detail().children.size(), 2U);
  EXPECT_TRUE(announcer_.announcements().empty());

  // A sentence without a banner shows none.
  screens_->service.publish(Core::ServiceState{std::nullopt, "This version of Velunor is no longer supported.",
                                               std::nullopt, false, std::nullopt});
  probe.settle();
  EXPECT_FALSE(probe.exists("banner"));
  EXPECT_EQ(detail().children.size(), 1U);
  EXPECT_EQ(shownPane(), "dictionary");
}

}  // namespace
}  // namespace VelunorPresentation::main_window_view_test
