// What launch builds for the dictation bar and the settings area: the bar
// screen and the bar only with a core that makes them, the settings section
// exactly when the core makes a settings screen, a bar setting changed in
// the settings reaching the bar, and the design's fonts, whose registration
// may fail without stopping the launch.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VelunorCore/generated/settings_screen.hpp"
#include "launched_app.hpp"

namespace VelunorApp::launched_bar_and_settings_test {
namespace {

using VelunorCore::BarEdge;
using VelunorCore::BarState;
using VelunorCore::SettingsIntent;
using VelunorCore::SettingsPane;
using VelunorPlatform::DesktopPresence;
using VelunorPlatform::PreferenceTable;

using Launch = testing::LaunchedApp;

TEST_F(Launch, TheBarAndTheSettingsSectionExistExactlyWhenTheCoreMakesTheirScreens) {
  const struct {
    const char* name;
    bool noBarScreen;
    bool noSettingsScreen;
    bool noCore;
    bool bar;
    bool settings;
  } cases[] = {
      {"both screens", false, false, false, true, true},
      {"no bar screen", true, false, false, false, true},
      {"no settings screen", false, true, false, true, false},
      {"no core", false, false, true, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.outcomes_->noBarScreen = row.noBarScreen;
    app.outcomes_->noSettingsScreen = row.noSettingsScreen;
    app.outcomes_->failWithClient = row.noCore;
    app.outcomes_->failWithoutClient = row.noCore;
    app.launch();
    const auto& delegate = *app.delegate_;
    EXPECT_EQ(delegate.barScreen() != nullptr, row.bar);
    EXPECT_EQ(delegate.bar() != nullptr, row.bar);
    EXPECT_EQ(delegate.settings() != nullptr, row.settings);
    // The key listener and the bar's level store are made either way.
    EXPECT_TRUE(delegate.sheetKeys());
    EXPECT_TRUE(delegate.barLevel());
    if (row.noCore) {
      EXPECT_FALSE(delegate.settingsRows());
      continue;
    }
    // Each screen is asked once, the settings on the general pane with
    // the settings window's microphone rows.
    const auto told = app.core()->told();
    EXPECT_EQ(told.barScreens, 1);
    ASSERT_EQ(told.settings.size(), 1u);
    EXPECT_EQ(told.settings.front().selection, SettingsPane::general);
    ASSERT_TRUE(delegate.settingsRows());
    EXPECT_TRUE(told.settings.front().withMicrophone);
    if (delegate.bar()) {
      // The bar shows the bar screen's state, with a level store of its own.
      EXPECT_EQ(delegate.bar()->store()->state(), delegate.barScreen()->state());
      EXPECT_NE(delegate.barLevel(), delegate.settingsRows()->level);
    }
    if (delegate.settings()) {
      EXPECT_EQ(delegate.settings()->microphone, delegate.settingsRows());
      EXPECT_FALSE(delegate.settings()->sheet());
    }
  }
}

TEST_F(Launch, ABarPositionChosenInTheSettingsMovesTheBar) {
  launch();
  ASSERT_TRUE(delegate_->settings());
  ASSERT_TRUE(delegate_->bar());
  ASSERT_EQ(delegate_->bar()->store()->state().edge, BarEdge::bottom);
  // The core stores the choice through the settings' local port, whose
  // bar-changed handler tells the bar; the bar screen then reads the new
  // edge from this device's preferences.
  delegate_->settings()->send(SettingsIntent{SettingsIntent::position{BarEdge::top}});
  serveUntilBar([](const BarState& state) { return state.edge == BarEdge::top; });
  EXPECT_EQ(delegate_->preferences()->barPosition(), VelunorAgent::BarPosition::top);
  // Nothing is dictated, so the bar stays out until a dictation shows it.
  EXPECT_FALSE(delegate_->bar()->panel().isVisible());
}

// A bundle folder of the application's resources, with the files given.
std::filesystem::path resources(const std::filesystem::path& root, const std::vector<std::string>& files,
                                const std::string& bytes) {
  const auto bundle = root / std::string(VelunorDesignTokens::resourceBundleName) / "Fonts";
  std::filesystem::create_directories(bundle);
  for (const auto& file : files) std::ofstream(bundle / (file + ".ttf"), std::ios::binary) << bytes;
  return root;
}

TEST_F(Launch, TheFontsRegisterBeforeLaunchAndAFailureStopsNothing) {
  // The signature of a TrueType file and an empty table directory.
  const std::string font("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::string bytes;
    std::vector<std::string> registered;
  } cases[] = {
      {"no resource bundle", {}, {}, {}},
      {"a file that is no font", {"AtkinsonHyperlegibleNext-VF", "AtkinsonHyperlegibleMono-VF"}, "not a font", {}},
      {"both fonts",
       {"AtkinsonHyperlegibleNext-VF", "AtkinsonHyperlegibleMono-VF"},
       font,
       {"AtkinsonHyperlegibleNext-VF.ttf", "AtkinsonHyperlegibleMono-VF.ttf"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    if (!row.files.empty()) {
      app.resources_.applicationResources = resources(app.folder_.path() / "Resources", row.files, row.bytes);
    }
    app.launch();
    std::vector<std::string> registered;
    for (const auto& file : app.fonts_.registeredFiles()) registered.push_back(file.file.filename().string());
    EXPECT_EQ(registered, row.registered);
    // Launch went on to its end as it would have.
    EXPECT_TRUE(app.delegate_->core());
    EXPECT_TRUE(app.delegate_->bar());
    EXPECT_TRUE(app.delegate_->settings());
    // The first launch's setup window keeps the taskbar.
    EXPECT_EQ(app.application_.desktopPresence(), DesktopPresence::windowed);
    EXPECT_TRUE(app.log_.lines().empty());
  }
}

}  // namespace
}  // namespace VelunorApp::launched_bar_and_settings_test
