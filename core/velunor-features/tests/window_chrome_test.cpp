#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/features/chrome/window_chrome.hpp"

namespace velunor::features::window_chrome_tests {
namespace {

using namespace features::generated;
using Pane = std::optional<MainPane>;

ChromeInputs inputs(Pane selection, bool offered) {
  return ChromeInputs{selection, SettingsPane::writingStyle, offered, std::nullopt, std::nullopt, std::nullopt};
}

TEST(WindowChrome, TheShownPaneAndItsHeadingForEverySelection) {
  const struct {
    Pane selection;
    bool offered;
    MainPane shown;
    std::string heading;
  } rows[] = {
      {std::nullopt, true, MainPane::home, "Home"},
      {std::nullopt, false, MainPane::home, "Home"},
      {MainPane::home, true, MainPane::home, "Home"},
      {MainPane::dictionary, false, MainPane::dictionary, "Dictionary"},
      {MainPane::snippets, true, MainPane::snippets, "Snippets"},
      {MainPane::snippets, false, MainPane::dictionary, "Dictionary"},
      {MainPane::templates, false, MainPane::templates, "Templates"},
      {MainPane::account, true, MainPane::account, "Account"},
      {MainPane::settings, true, MainPane::settings, "Writing style"},
  };
  for (const auto& row : rows) {
    const ChromeState chrome = chrome::state(inputs(row.selection, row.offered));
    EXPECT_EQ(chrome.shown, row.shown) << row.heading;
    EXPECT_EQ(chrome.heading, row.heading);
  }
  ChromeInputs general = inputs(MainPane::settings, false);
  general.settings_pane = SettingsPane::general;
  EXPECT_EQ(chrome::state(general).heading, "General");
}

TEST(WindowChrome, ThePaneListTheSettingsRowsAndTheAccountEntry) {
  ChromeInputs in = inputs(MainPane::home, true);
  in.dictionary_badge = "12";
  in.snippets_badge = "3";
  ChromeState chrome = chrome::state(in);
  EXPECT_EQ(chrome.panes, (std::vector<ChromePane>{{MainPane::home, "Home", std::nullopt},
                                                   {MainPane::dictionary, "Dictionary", "12"},
                                                   {MainPane::snippets, "Snippets", "3"},
                                                   {MainPane::templates, "Templates", std::nullopt}}));
  EXPECT_EQ(chrome.settings_heading, "Settings");
  EXPECT_EQ(chrome.settings_rows, (std::vector<ChromeSettingsRow>{{SettingsPane::general, "General"},
                                                                  {SettingsPane::profession, "Profession"},
                                                                  {SettingsPane::shortcuts, "Shortcuts"},
                                                                  {SettingsPane::microphone, "Microphone"},
                                                                  {SettingsPane::writingStyle, "Writing style"},
                                                                  {SettingsPane::apps, "Apps"},
                                                                  {SettingsPane::privacy, "Privacy"}}));
  EXPECT_EQ(chrome.account_heading, "Account");
  EXPECT_EQ(chrome.account, (ChromePane{MainPane::account, "Account", std::nullopt}));

  // Without snippets their entry and its badge go; an address titles the
  // account entry and leaves its heading.
  in.snippets_offered = false;
  in.email = "ada@example.com";
  chrome = chrome::state(in);
  EXPECT_EQ(chrome.panes, (std::vector<ChromePane>{{MainPane::home, "Home", std::nullopt},
                                                   {MainPane::dictionary, "Dictionary", "12"},
                                                   {MainPane::templates, "Templates", std::nullopt}}));
  EXPECT_EQ(chrome.account, (ChromePane{MainPane::account, "ada@example.com", std::nullopt}));
  EXPECT_EQ(chrome.account_heading, "Account");
}

TEST(WindowChrome, WindowTitlesAndAboutLines) {
  EXPECT_EQ(chrome::titles(), (WindowTitles{"Velunor", "Velunor", "About Velunor", "Velunor", "Report a problem",
                                            "Velunor", "Settings"}));
  EXPECT_EQ(chrome::about("2.4.1", "812"), (AboutLines{"Velunor", "Version 2.4.1 (812)", "Speaks protocol 1"}));
}

}  // namespace
}  // namespace velunor::features::window_chrome_tests
