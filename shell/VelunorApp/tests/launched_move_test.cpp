// The launched application's offer to move itself into the Applications
// folder: made when the bundle runs from a disk image, not when it runs
// from where it is installed, and carried out through the installer the
// settings screen was given.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "VelunorCore/generated/settings_screen.hpp"
#include "launched_app.hpp"
#include "update_bundle.hpp"

namespace VelunorApp::launched_move_test {
namespace {

using VelunorCore::SettingsIntent;
using VelunorCore::SettingsState;

using Launch = testing::LaunchedApp;

// The bundle of a build with a server whose updates are on: the move is
// offered for the sake of updates.
VelunorPlatform::PropertyListDictionary updatingBundle() {
  auto information = testing::LaunchedApp::serverBundle();
  information.merge(VelunorIntegrations::testing::configuredBundle());
  return information;
}

// An unsigned copy of the application on a read-only volume, where the
// launched application's bundle then lies.
void onADiskImage(testing::LaunchedApp& app) {
  const auto volume = app.folder_.path() / "Volumes" / "Velunor";
  std::filesystem::create_directories(volume / "Velunor.app" / "Contents");
  app.files_.mountVolume(volume.string(), true);
  app.host_.setProcess(400, (volume / "Velunor.app").string());
}

TEST_F(Launch, TheSettingsOfferTheMoveOnlyToACopyRunningFromADiskImage) {
  const struct {
    const char* name;
    bool fromDiskImage;
  } cases[] = {{"from a disk image", true}, {"installed", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    if (row.fromDiskImage) onADiskImage(app);
    app.launch(updatingBundle());
    ASSERT_TRUE(app.delegate_->settings());
    app.serveUntilSettings([](const SettingsState& state) { return !state.moveWindow.heading.empty(); });
    EXPECT_EQ(app.delegate_->settings()->state().moveWindow.offered, row.fromDiskImage);
  }
}

TEST_F(Launch, AMoveThatCannotBeMadeIsAnsweredToTheCoreAndTheApplicationRunsOn) {
  onADiskImage(*this);
  launch(updatingBundle());
  ASSERT_TRUE(delegate_->settings());
  serveUntilSettings([](const SettingsState& state) { return state.moveWindow.offered; });
  const auto offered = delegate_->settings()->state().moveWindow;

  // The copy carries no signature, so the move fails before anything is
  // placed; the core hears it through its reply and says so.
  delegate_->settings()->send(SettingsIntent{SettingsIntent::moveToApplications{}});
  serveUntilSettings([&](const SettingsState& state) {
    return state.moveWindow.sentence != offered.sentence && !state.moveWindow.controls.empty() &&
           !state.moveWindow.controls.back().busy;
  });
  EXPECT_TRUE(host_.launches().empty());
  EXPECT_TRUE(application_.terminateAnswers().empty()) << "no terminate request was made";
}

}  // namespace
}  // namespace VelunorApp::launched_move_test
