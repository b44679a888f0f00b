#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPresentation/main_window_view.hpp"
#include "main_window_screens.hpp"
#include "page_fixture.hpp"

namespace VelunorPresentation::main_window_page_test {
namespace {

namespace Core = VelunorCore;
namespace T = VelunorPresentation::Testing;
using Core::MainPane;
using Core::SettingsPane;

// The whole main window's pages at its 820 by 500 size, sidebar and all,
// over screens the test holds, each written where the browser run of the
// view layer loads it and checked here by a strict parse.
class PageMainWindow : public ::testing::Test, protected T::PageFixture {
 protected:
  // The window on `row` once the screens first show `facts`.
  void page(const std::string& state, T::MainWindowFacts facts, const MainWindowView::Row& row,
            const std::vector<std::string>& texts) {
    screens_ = std::make_unique<T::MainWindowScreens>(queue_, std::move(facts));
    model_ = std::make_shared<MainWindowModel>(screens_->stores());
    MainWindowView{model_, queue_, nullptr}.select(row);
    writeChecked(
        "main", state,
        [this] {
          return MainWindowView{model_, queue_, nullptr}.body().frame(820, 500);
        },
        {820, 500}, texts);
    // The sidebar down the leading edge, a one-point rule, and the detail
    // column filling the rest of the window.
    using VelunorPlatform::Views::Testing::Edge;
    using Rule = VelunorPlatform::Views::Testing::FrameRule;
    expectFrames({{"main.sidebar", Edge::minX, Rule::Against::window, Edge::minX, 0},
                  {"main.sidebar", Edge::width, Rule::Against::length, Edge::width, 200},
                  {"main.sidebar", Edge::height, Rule::Against::window, Edge::height, 0},
                  {"main.sidebar>+1", Edge::width, Rule::Against::length, Edge::width, 1},
                  {"main.sidebar>+2", Edge::minX, Rule::Against::window, Edge::minX, 201},
                  {"main.sidebar>+2", Edge::maxX, Rule::Against::window, Edge::maxX, 0},
                  {"main.sidebar>+2", Edge::minY, Rule::Against::window, Edge::minY, 0},
                  {"main.sidebar>+2", Edge::height, Rule::Against::window, Edge::height, 0}});
  }

  std::unique_ptr<T::MainWindowScreens> screens_;
  std::shared_ptr<MainWindowModel> model_;
};

// The sidebar's texts every page shows, before the pane's own.
std::vector<std::string> withSidebar(std::vector<std::string> texts) {
  texts.insert(texts.begin(), {"Home", "Dictionary", "Templates", "Settings", "General", "Privacy"});
  return texts;
}

TEST_F(PageMainWindow, HomeWithFiguresConnected) {
  T::MainWindowFacts facts;
  facts.home.chip = Core::HomeChip{Core::HomeChipTone::connected, "Connected"};
  facts.home.asOf = "As of 14 May, 09:30";
  facts.service.email = "ada@example.com";
  page("home-figures", std::move(facts), MainPane::home,
       withSidebar(
           {"Tuesday 14 May", "Connected", "1,200", "words a minute", "As of 14 May, 09:30", "ada@example.com"}));
}

TEST_F(PageMainWindow, DictionaryRowsWithABadge) {
  T::MainWindowFacts facts;
  facts.dictionary.badge = "3";
  page("dictionary-rows", std::move(facts), MainPane::dictionary,
       withSidebar({"3", "Your words", "Anneliese", "Kubernetes", "Add word"}));
}

TEST_F(PageMainWindow, SnippetsWithTheEditor) {
  T::MainWindowFacts facts;
  facts.snippets.selected = "s2";
  facts.snippets.editor = T::snippetEditor();
  page("snippets-editor", std::move(facts), MainPane::snippets,
       withSidebar({"Snippets", "Your snippets", "sign off", "Edit snippet", "Trigger phrase", "Save"}));
}

TEST_F(PageMainWindow, TemplatesList) {
  page("templates-list", {}, MainPane::templates, withSidebar({"Make a template", "Letters", "Starters"}));
}

TEST_F(PageMainWindow, Account) {
  T::MainWindowFacts facts;
  facts.service.email = "ada@example.com";
  page("account", std::move(facts), MainPane::account,
       withSidebar({"ada@example.com", "Sign out", "Diagnostics", "Report a problem…"}));
}

TEST_F(PageMainWindow, GeneralSettings) {
  page("settings-general", {}, SettingsPane::general, withSidebar({"Start at login", "Dictation sounds", "Position"}));
}

TEST_F(PageMainWindow, ShortcutsSettings) {
  T::MainWindowFacts facts;
  facts.settings = T::everyPane(SettingsPane::shortcuts);
  page("settings-shortcuts", std::move(facts), SettingsPane::shortcuts,
       withSidebar({"Shortcuts", "Hold to talk", "fn", "Add another key"}));
}

TEST_F(PageMainWindow, SettingsUnderTheRecordingSheet) {
  T::MainWindowFacts facts;
  facts.settings = T::everyPane(SettingsPane::shortcuts);
  facts.settings.shortcuts.recording = true;
  facts.sheet = T::sheetState({"⌥", "Space"}, Core::RecordingChip{"That's your talk key", false}, true);
  page("settings-recording", std::move(facts), SettingsPane::shortcuts,
       withSidebar(
           {"Hold to talk", "Press the key you want to hold", "That's your talk key", "Use this key", "Cancel"}));
}

TEST_F(PageMainWindow, HomeUnderTheUpdateRequiredBanner) {
  T::MainWindowFacts facts;
  facts.service = T::updateRequiredBanner();
  page("home-update-required", std::move(facts), MainPane::home,
       withSidebar({"This version of Velunor is no longer supported.", "How to update", "1,200"}));
}

}  // namespace
}  // namespace VelunorPresentation::main_window_page_test
