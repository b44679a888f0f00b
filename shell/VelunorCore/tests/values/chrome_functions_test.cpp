// The chrome's free functions as the shell calls them: its own values
// written, the core's answers read back, through the exported entries.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"

namespace VelunorCore {
namespace {

TEST(ChromeFunctions, TheShellComputesItsChromeThroughTheCore) {
  const MenuBarInputs inputs = menuBarInputs(KeyRegistration{KeyRegistration::registered{HoldKey::fn}}, true, true,
                                             MicrophoneAuthorization::authorized);
  EXPECT_EQ(inputs.activity, MenuBarActivity::idle);
  EXPECT_FALSE(inputs.lastHeard.has_value());
  const MenuBarState menu = menuBarState(inputs);
  EXPECT_EQ(menu.status, (MenuBarStatus{MenuBarStatus::ready{HoldKey::fn}}));
  EXPECT_EQ(menu.items.front().subtitle, "Hold fn to talk");
  EXPECT_TRUE(menuBarAllows(menu, MenuIntent{MenuIntent::pause{}}));
  EXPECT_FALSE(menuBarAllows(menu, MenuIntent{MenuIntent::resume{}}));

  EXPECT_EQ(paneSignals(PaneEvent{PaneEvent::selected{std::nullopt, MainPane::settings}},
                        PaneLayout{PaneLayout::sidebar{}}, true),
            (std::vector<PaneSignal>{PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::showing{true}}}},
                                     PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::shown{}}}}}));

  const ChromeState chrome =
      chromeState(ChromeInputs{MainPane::snippets, SettingsPane::general, false, "4", std::nullopt, "a@b.co"});
  EXPECT_EQ(chrome.shown, MainPane::dictionary);
  EXPECT_EQ(chrome.panes.size(), 3u);
  EXPECT_EQ(chrome.account.title, "a@b.co");

  EXPECT_EQ(aboutLines("1.2", "40"), (AboutLines{"Velunor", "Version 1.2 (40)", "Speaks protocol 1"}));
  EXPECT_EQ(windowTitles().about, "About Velunor");
  EXPECT_EQ(phoneShellWords().snippetsTab, "Snippets");
}

}  // namespace
}  // namespace VelunorCore
